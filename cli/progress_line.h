#pragma once
// Progress of long commands: one line on the terminal, redrawn in place and
// cleared at the end. Nothing is drawn when stderr is not a terminal (a
// pipe or a file gets only the results), nor with --quiet.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>

namespace tavrin::cli {

// --quiet was given: no progress anywhere.
void setQuiet(bool quiet);
// Progress is drawn: stderr is a terminal and --quiet was not given.
bool progressShown();

class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Draws `text` in place of the line before, at most ten times a second
  // (always with `now`).
  void show(const std::string& text, bool now = false);
  // Removes the line, so that what follows starts on a clean one.
  void clear();
  // Seconds since the line was made.
  double seconds() const;

 private:
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

// "45,000 rows/s" of `done` in `seconds`; empty before a rate means anything.
std::string rateText(uint64_t done, double seconds, const char* unit);
// "3 min 20 s left" for the rest of `total` at the rate so far; empty when unknown.
std::string timeLeftText(uint64_t done, uint64_t total, double seconds);

// ", a, b" of the parts that are not empty, for the end of a line.
std::string commaParts(std::initializer_list<std::string> parts);

// The bytes the files have read since it was made, for the end of a line:
// ", 38 MiB/s" and, where the bytes to read in all are known,
// ", 2 min 10 s left"; empty before a rate means anything.
class ReadRate {
 public:
  explicit ReadRate(std::optional<uint64_t> toRead);
  std::string text(double seconds) const;

 private:
  std::optional<uint64_t> toRead_;
  uint64_t start_;
};

}  // namespace tavrin::cli
