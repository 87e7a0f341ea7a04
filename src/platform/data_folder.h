#pragma once
// Where every program finds its files: the data folder (store, lock files, event logs) and the
// common documents folder. Reads the environment and touches the file
// system (DataFolder creates the data folder when missing, ExistingDataFolder never); safe from any
// thread that does not change the environment at the same time.

#include <string>
#include <string_view>

namespace selvane {

// The name of the folder that the base folders are joined with.
inline constexpr std::string_view kVendorFolderName = "Holvard And Penrick";
// Names the data folder itself when set (tests, demos, several installations on one machine).
inline constexpr std::string_view kDataDirVariable = "SELVANE_DATA_DIR";
// The machine-wide base folder of the data folder on POSIX systems.
inline constexpr std::string_view kSystemDataBase = "/var/lib";

// The folders DataFolder chooses from; empty texts stand for "not known".
struct DataFolderBases {
  std::string data_dir_override;  // $SELVANE_DATA_DIR
  std::string system_base;        // "/var/lib"
  std::string user_base;          // ${XDG_DATA_HOME:-$HOME/.local/share}
};

// The bases of this process: the environment and the user's home folder.
DataFolderBases CurrentDataFolderBases();

// The data folder for the given bases, created when missing:
// - a non-empty override is the data folder itself;
// - else system_base/"Holvard And Penrick" when it exists or can be created;
// - else user_base/"Holvard And Penrick" when it exists or can be created;
// - else (or when the override can neither be found nor created) the empty text.
std::string ResolveDataFolder(const DataFolderBases& bases);

// ResolveDataFolder(CurrentDataFolderBases()).
std::string DataFolder();

// The data folder as ResolveDataFolder would choose it, but only among folders that exist, and
// never creating one: for programs that only read what an installation left there (a client's
// earlier settings file, the store key of a task's daemon). The override is taken as it is;
// empty when there is none.
std::string FindDataFolder(const DataFolderBases& bases);
// FindDataFolder(CurrentDataFolderBases()).
std::string ExistingDataFolder();

// The user's own settings folder of the client programs: ${XDG_CONFIG_HOME:-$HOME/.config}/selvane
// (a relative XDG_CONFIG_HOME is ignored); empty when the home folder is not known. Not created.
std::string UserConfigFolder();

// The common documents folder: "/srv" for root, else $XDG_DOCUMENTS_DIR (when absolute) or
// $HOME/Documents; empty when the home folder is not known. Not created.
std::string CommonDocumentsFolder();

}  // namespace selvane
