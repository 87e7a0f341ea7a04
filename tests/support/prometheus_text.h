#pragma once
// Checks a scrape against the Prometheus text exposition format (version 0.0.4) the way a
// scraper and `promtool check metrics` read it: names and label names, quoted and escaped label
// values, numbers, a TYPE line before a family's samples and once only, a family's samples
// together, counters named "_total", histograms with cumulative "le" buckets ending in "+Inf"
// equal to their "_count", and no series twice. Also reads a sample's value for tests. Use
// from one thread.

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace selvane::testing {

struct PromSample {
  std::string name;
  std::map<std::string, std::string> labels;
  double value = 0;
};

// The length of the name at `at` in `line`: a letter, "_" (or ":" for a metric name), then
// those and digits; 0 when there is none.
inline std::size_t PromNameLength(const std::string& line, std::size_t at, bool metric) {
  std::size_t end = at;
  for (; end < line.size(); ++end) {
    const char c = line[end];
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (metric && c == ':');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && end > at)) break;
  }
  return end - at;
}

// Reads one sample line; none when it is not one.
inline std::optional<PromSample> ParsePromSample(const std::string& line, std::string& problem) {
  const std::size_t nameLength = PromNameLength(line, 0, true);
  if (nameLength == 0) {
    problem = "no metric name";
    return std::nullopt;
  }
  PromSample sample;
  sample.name = line.substr(0, nameLength);
  std::size_t at = sample.name.size();
  if (at < line.size() && line[at] == '{') {
    ++at;
    while (at < line.size() && line[at] != '}') {
      const std::size_t labelLength = PromNameLength(line, at, false);
      if (labelLength == 0) {
        problem = "bad label name";
        return std::nullopt;
      }
      const std::string label = line.substr(at, labelLength);
      at += label.size();
      if (line.compare(at, 2, "=\"") != 0) {
        problem = "label without =\"";
        return std::nullopt;
      }
      at += 2;
      std::string value;
      for (;;) {
        if (at >= line.size()) {
          problem = "unterminated label value";
          return std::nullopt;
        }
        const char c = line[at++];
        if (c == '"') break;
        if (c == '\\') {
          if (at >= line.size()) {
            problem = "unterminated escape";
            return std::nullopt;
          }
          const char e = line[at++];
          if (e == 'n') {
            value += '\n';
          } else if (e == '\\' || e == '"') {
            value += e;
          } else {
            problem = "bad escape";
            return std::nullopt;
          }
        } else if (c == '\n') {
          problem = "line feed in label value";
          return std::nullopt;
        } else {
          value += c;
        }
      }
      if (!sample.labels.emplace(label, value).second) {
        problem = "label " + label + " twice";
        return std::nullopt;
      }
      if (at < line.size() && line[at] == ',') ++at;
    }
    if (at >= line.size()) {
      problem = "unterminated labels";
      return std::nullopt;
    }
    ++at;
  }
  if (at >= line.size() || line[at] != ' ') {
    problem = "no blank before the value";
    return std::nullopt;
  }
  const std::string value = line.substr(at + 1);
  if (value == "+Inf" || value == "-Inf" || value == "NaN") {
    sample.value = value == "-Inf" ? -HUGE_VAL : HUGE_VAL;
    return sample;
  }
  char* end = nullptr;
  sample.value = std::strtod(value.c_str(), &end);
  if (value.empty() || end != value.c_str() + value.size()) {
    problem = "bad value \"" + value + "\"";
    return std::nullopt;
  }
  return sample;
}

// The problems of `text`, each naming its line; empty when it is well formed.
inline std::vector<std::string> CheckPromText(const std::string& text) {
  std::vector<std::string> problems;
  if (!text.empty() && text.back() != '\n') problems.push_back("no line feed at the end");
  std::map<std::string, std::string> types;  // family -> type
  std::set<std::string> closed;              // families whose samples have ended
  std::set<std::string> series;
  std::string current;
  // Per histogram series (labels but le): the last bucket count, whether +Inf came, its value.
  struct Buckets {
    double last = -1;
    double last_bound = -HUGE_VAL;
    std::optional<double> infinite;
  };
  std::map<std::string, Buckets> buckets;
  std::map<std::string, double> counts;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  const auto fail = [&](const std::string& what) {
    problems.push_back("line " + std::to_string(number) + ": " + what + ": " + line);
  };
  while (std::getline(lines, line)) {
    ++number;
    if (line.empty()) continue;
    if (line.rfind("# ", 0) == 0) {
      std::istringstream words(line.substr(2));
      std::string keyword;
      std::string family;
      words >> keyword >> family;
      if (keyword == "TYPE") {
        std::string type;
        words >> type;
        static const std::set<std::string> known = {"counter", "gauge", "histogram", "summary",
                                                    "untyped"};
        if (!known.count(type)) fail("unknown type");
        if (types.count(family)) fail("second TYPE of " + family);
        if (type == "counter" && !family.ends_with("_total")) fail("counter not named _total");
        if (type != "counter" && family.ends_with("_total")) fail("_total on a " + type);
        types[family] = type;
        if (!current.empty() && current != family) closed.insert(current);
        current = family;
      } else if (keyword == "HELP") {
        if (!current.empty() && current != family) closed.insert(current);
        current = family;
      }
      continue;
    }
    std::string problem;
    const std::optional<PromSample> sample = ParsePromSample(line, problem);
    if (!sample) {
      fail(problem);
      continue;
    }
    std::string family = sample->name;
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
      const std::string base = family.substr(0, family.size() - std::string(suffix).size());
      if (family.ends_with(suffix) && types.count(base) && types[base] == "histogram") {
        family = base;
      }
    }
    if (!types.count(family)) fail("sample before its TYPE");
    if (closed.count(family)) fail("samples of " + family + " not together");
    if (family != current) {
      if (!current.empty()) closed.insert(current);
      current = family;
    }
    std::string key = sample->name;
    std::string withoutLe = family;
    for (const auto& [label, value] : sample->labels) {
      key += "," + label + "=" + value;
      if (label != "le") withoutLe += "," + label + "=" + value;
    }
    if (!series.insert(key).second) fail("series twice");
    if (types[family] != "histogram") continue;
    if (sample->name == family + "_bucket") {
      const auto le = sample->labels.find("le");
      if (le == sample->labels.end()) {
        fail("bucket without le");
        continue;
      }
      Buckets& b = buckets[withoutLe];
      const double bound =
          le->second == "+Inf" ? HUGE_VAL : std::strtod(le->second.c_str(), nullptr);
      if (bound <= b.last_bound) fail("buckets not in rising order");
      if (sample->value < b.last) fail("bucket counts not cumulative");
      b.last_bound = bound;
      b.last = sample->value;
      if (le->second == "+Inf") b.infinite = sample->value;
    } else if (sample->name == family + "_count") {
      counts[withoutLe] = sample->value;
    } else if (sample->name != family + "_sum") {
      fail("histogram sample neither _bucket, _sum nor _count");
    }
  }
  for (const auto& [name, b] : buckets) {
    if (!b.infinite) {
      problems.push_back(name + ": no +Inf bucket");
    } else if (!counts.count(name) || counts[name] != *b.infinite) {
      problems.push_back(name + ": +Inf bucket differs from _count");
    }
  }
  return problems;
}

// The value of the sample `name` with exactly `labels`; none when there is none.
inline std::optional<double> PromValue(const std::string& text, const std::string& name,
                                       const std::map<std::string, std::string>& labels = {}) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string problem;
    const std::optional<PromSample> sample = ParsePromSample(line, problem);
    if (sample && sample->name == name && sample->labels == labels) return sample->value;
  }
  return std::nullopt;
}

}  // namespace selvane::testing
