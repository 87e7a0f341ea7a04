#pragma once
// Why a block could not be read or written: the texts that BlockReader::Error and
// BlockWriter::Error hold after a failure. A client shows them to its user as they stand; the
// service only fails the request, except for the two message header texts, which it answers
// with. Constants only.

#include <string_view>

namespace selvane::protocol::text {

// The status text of a synchronization refused (status 104) because the service holds as many
// unsent answers as it may: the client asks again later; the service is not an older one that
// lacks the target.
inline constexpr std::string_view kRepliesPending = "Server Busy - Try Again";
// The status text of a change request (an update, an add, a purge) whose change the service
// could not save and took back, with the failure status of its kind (105, 106, 111).
inline constexpr std::string_view kChangeNotSaved = "Change Not Saved - Rejected";

// The status text of a refused synchronization request, an unknown target among its blocks
// included.
inline constexpr std::string_view kInvalidSynchRequest = "Invalid Synch Request";

// The plain-text answer (HTTP 400) of a service whose management port takes TLS only, to a
// request sent without it; the client shows why it was refused.
inline constexpr std::string_view kTlsRequired = "TLS Required - Connect With https://";

// Message header (service, reading a request).
inline constexpr std::string_view kPartialMessageHeader = "Partial Read Of Message Header";
inline constexpr std::string_view kInvalidMessageHeader = "Invalid Message Header Format";
// Message header (client, writing a request): a text longer than its field.
inline constexpr std::string_view kPartialWriteMH = "Partial Write - MH";

// Response header (client).
inline constexpr std::string_view kInvalidResponseHeader = "Invalid Response Header";
inline constexpr std::string_view kResponseHeaderPartialRead = "Response Header Partial Read";
inline constexpr std::string_view kResponseHeaderCorrupt = "Response Header Corrupt";
inline constexpr std::string_view kResponseHeaderInvalid = "Response Header Invalid";
// Response header (service, writing a reply): a status text longer than its field.
inline constexpr std::string_view kPartialResponseHeaderWrite = "Partial Response Header Write";

// Block headers (both ends).
inline constexpr std::string_view kPartialNMBRead = "Partial NMB Read";
inline constexpr std::string_view kInvalidNMBRequestTarget = "Invalid NMB Request Target";
inline constexpr std::string_view kInvalidNMBLenForPurgeDone = "Invalid NMB Len For Purge Done";

// Request blocks, read by the service.
inline constexpr std::string_view kInvalidNMBLenForSRM = "Invalid NMB Len For SRM";
inline constexpr std::string_view kPartialSRMRead = "Partial SRM Read";
inline constexpr std::string_view kInvalidNMBLenForURM = "Invalid NMB Len For URM";
inline constexpr std::string_view kPartialURMRead = "Partial URM Read";
inline constexpr std::string_view kPartialURIVRead = "Partial URIV Read";
inline constexpr std::string_view kPartialURBVRead = "Partial URBV Read";
inline constexpr std::string_view kPartialURSVRead = "Partial URSV Read";
inline constexpr std::string_view kInvalidNMBLenForATRB = "Invalid NMB Len For ATRB";
inline constexpr std::string_view kPartialATRBRead = "Partial ATRB Read";
inline constexpr std::string_view kPartialATVBRead = "Partial ATVB Read";
inline constexpr std::string_view kInvalidATVBRead = "Invalid ATVB Read";
inline constexpr std::string_view kInvalidNMBLenForAURB = "Invalid NMB Len For AURB";
inline constexpr std::string_view kPartialAURBRead = "Partial AURB Read";
inline constexpr std::string_view kPartialAUVBRead = "Partial AUVB Read";
inline constexpr std::string_view kInvalidAUVBRead = "Invalid AUVB Read";

// Request blocks, written by the client: a text longer than its field.
inline constexpr std::string_view kPartialURSVWrite = "Partial URSV Write";
inline constexpr std::string_view kPartialURRVWrite = "Partial URRV Write";
inline constexpr std::string_view kATVBLengthMismatch = "ATVB Length Mismatch";
inline constexpr std::string_view kAUVBLengthMismatch = "AUVB Length Mismatch";

// Reply blocks, read by the client.
inline constexpr std::string_view kPrematureEndOfData = "Premature End Of Data";
inline constexpr std::string_view kInvalidLRB = "Invalid LRB";
inline constexpr std::string_view kInvalidNMBNextLen = "Invalid NMB NextLen";
inline constexpr std::string_view kLRBPartialRead = "LRB Partial Read";
inline constexpr std::string_view kInvalidNMBLenForSQMR = "Invalid NMB Len For SQMR";
inline constexpr std::string_view kPartialSQMRRead = "Partial SQMR Read";
inline constexpr std::string_view kPartialSQMVRRead = "Partial SQMVR Read";
inline constexpr std::string_view kInvalidSQMVRRead = "Invalid SQMVR Read";
inline constexpr std::string_view kInvalidNMBLenForSQR = "Invalid NMB Len For SQR";
inline constexpr std::string_view kPartialSQRRead = "Partial SQR Read";
inline constexpr std::string_view kPartialSQVRRead = "Partial SQVR Read";
inline constexpr std::string_view kInvalidSQVRRead = "Invalid SQVR Read";
inline constexpr std::string_view kInvalidNMBLenForSTFR = "Invalid NMB Len For STFR";
inline constexpr std::string_view kPartialSTFRRead = "Partial STFR Read";
inline constexpr std::string_view kPartialSTVRRead = "Partial STVR Read";
inline constexpr std::string_view kInvalidSTVRRead = "Invalid STVR Read";
inline constexpr std::string_view kInvalidNMBLenForSORM = "Invalid NMB Len For SORM";
inline constexpr std::string_view kPartialSORMRead = "Partial SORM Read";
inline constexpr std::string_view kInvalidNMBLenForSORB = "Invalid NMB Len For SORB";
inline constexpr std::string_view kPartialSORBRead = "Partial SORB Read";
inline constexpr std::string_view kPartialSOVBRead = "Partial SOVB Read";
inline constexpr std::string_view kInvalidSOVBRead = "Invalid SOVB Read";
inline constexpr std::string_view kSOVBLengthMismatch = "SOVB Length Mismatch";
inline constexpr std::string_view kInvalidNMBLenForSTPM = "Invalid NMB Len For STPM";
inline constexpr std::string_view kPartialSTPMRead = "Partial STPM Read";
inline constexpr std::string_view kInvalidNMBLenForSTPRB = "Invalid NMB Len For STPRB";
inline constexpr std::string_view kPartialSTPRBRead = "Partial STPRB Read";
inline constexpr std::string_view kInvalidNMBLenForATCRB = "Invalid NMB Len For ATCRB";
inline constexpr std::string_view kPartialATCRBRead = "Partial ATCRB Read";
inline constexpr std::string_view kPartialATCVBRead = "Partial ATCVB Read";
inline constexpr std::string_view kInvalidATCVBRead = "Invalid ATCVB Read";
inline constexpr std::string_view kATCVBLengthMismatch = "ATCVB Length Mismatch";
inline constexpr std::string_view kInvalidNMBLenForSTCRB = "Invalid NMB Len For STCRB";
inline constexpr std::string_view kPartialSTCRBRead = "Partial STCRB Read";
inline constexpr std::string_view kPartialSTCVBRead = "Partial STCVB Read";
inline constexpr std::string_view kInvalidSTCVBRead = "Invalid STCVB Read";
inline constexpr std::string_view kSTCVBLengthMismatch = "STCVB Length Mismatch";
inline constexpr std::string_view kInvalidNMBLenForSQTRB = "Invalid NMB Len For SQTRB";
inline constexpr std::string_view kPartialSQTRBRead = "Partial SQTRB Read";
inline constexpr std::string_view kInvalidNMBLenForSWRM = "Invalid NMB Len For SWRM";
inline constexpr std::string_view kPartialSWRMRead = "Partial SWRM Read";
inline constexpr std::string_view kInvalidNMBLenForSWRB = "Invalid NMB Len For SWRB";
inline constexpr std::string_view kPartialSWRBRead = "Partial SWRB Read";
inline constexpr std::string_view kInvalidNMBLenForSNTM = "Invalid NMB Len For SNTM";
inline constexpr std::string_view kPartialSNTMRead = "Partial SNTM Read";
inline constexpr std::string_view kInvalidNMBLenForSNTRB = "Invalid NMB Len For SNTRB";
inline constexpr std::string_view kPartialSNTRBRead = "Partial SNTRB Read";
inline constexpr std::string_view kInvalidNMBLenForSCSRB = "Invalid NMB Len For SCSRB";
inline constexpr std::string_view kPartialSCSRBRead = "Partial SCSRB Read";
inline constexpr std::string_view kInvalidNMBLenForSCLFR = "Invalid NMB Len For SCLFR";
inline constexpr std::string_view kPartialSCLFRRead = "Partial SCLFR Read";
inline constexpr std::string_view kPartialSCLVRRead = "Partial SCLVR Read";
inline constexpr std::string_view kInvalidSCLVRRead = "Invalid SCLVR Read";
inline constexpr std::string_view kInvalidNMBLenForSUR = "Invalid NMB Len For SUR";
inline constexpr std::string_view kPartialSURRead = "Partial SUR Read";
inline constexpr std::string_view kPartialSUVRRead = "Partial SUVR Read";
inline constexpr std::string_view kInvalidSUVRRead = "Invalid SUVR Read";
inline constexpr std::string_view kInvalidNMBLenForSAR = "Invalid NMB Len For SAR";
inline constexpr std::string_view kPartialSARRead = "Partial SAR Read";
inline constexpr std::string_view kInvalidNMBLenForUAR = "Invalid NMB Len For UAR";
inline constexpr std::string_view kPartialUARRead = "Partial UAR Read";
inline constexpr std::string_view kInvalidNMBLenForURR = "Invalid NMB Len For URR";
inline constexpr std::string_view kPartialURRRead = "Partial URR Read";
inline constexpr std::string_view kInvalidNMBLenForANAR = "Invalid NMB Len For ANAR";
inline constexpr std::string_view kPartialANARRead = "Partial ANAR Read";
inline constexpr std::string_view kInvalidNMBLenForANRR = "Invalid NMB Len For ANRR";
inline constexpr std::string_view kPartialANRRRead = "Partial ANRR Read";

// Reply blocks, written by the service: a text longer than its field.
inline constexpr std::string_view kPartialLRBWrite = "Partial LRB Write";
inline constexpr std::string_view kSMVBLengthMismatch = "SMVB Length Mismatch";
inline constexpr std::string_view kSQVBLengthMismatch = "SQVB Length Mismatch";
inline constexpr std::string_view kSTVBLengthMismatch = "STVB Length Mismatch";
inline constexpr std::string_view kSCLVBLengthMismatch = "SCLVB Length Mismatch";
inline constexpr std::string_view kSUVBLengthMismatch = "SUVB Length Mismatch";
inline constexpr std::string_view kPartialURRBWrite = "Partial URRB Write";
inline constexpr std::string_view kPartialANRRBWrite = "Partial ANRRB Write";

// Deciphering a message too short to hold its sequence number and one cipher group.
inline constexpr std::string_view kShortMessage = "Invalid Message Length";

}  // namespace selvane::protocol::text
