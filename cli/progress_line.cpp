/*
 * Draws a single progress line on stderr, redraws it in place and erases it, and builds the rate
 * and time-left parts that end it. ProgressLine throttles redraws and remembers whether it drew,
 * so clear erases only what was drawn. rateText, timeLeftText and ReadRate each give an empty part
 * until kFirstRateAfter seconds have passed, and commaParts drops empty parts when joining.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include "base/file.h"
#include "base/text.h"

namespace tavrin::cli {

namespace {

// Read when each ProgressLine is made, so a line made before setQuiet ignores it.
bool quiet = false;

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr double kFirstRateAfter = 0.5;  // seconds: a rate before that says little

}  // namespace

void setQuiet(bool q) { quiet = q; }

bool progressShown() { return !quiet && ::isatty(STDERR_FILENO); }

ProgressLine::ProgressLine(std::ostream& err) : err_(err), shown_(progressShown()) {}

void ProgressLine::show(const std::string& text, bool now) {
  if (!shown_) return;
  const auto time = std::chrono::steady_clock::now();
  // The first draw is never throttled, because drawn_ starts false.
  if (!now && drawn_ && time - last_ < kRedrawEvery) return;
  last_ = time;
  drawn_ = true;
  // Back to the line's start, the text, and the rest of the line erased.
  err_ << '\r' << text << "\x1b[K" << std::flush;
}

void ProgressLine::clear() {
  if (!drawn_) return;
  drawn_ = false;
  err_ << "\r\x1b[K" << std::flush;
}

double ProgressLine::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string rateText(uint64_t done, double seconds, const char* unit) {
  if (seconds < kFirstRateAfter) return {};
  return groupedDigits(uint64_t(double(done) / seconds)) + " " + unit + "/s";
}

std::string timeLeftText(uint64_t done, uint64_t total, double seconds) {
  if (seconds < kFirstRateAfter || done == 0 || total <= done) return {};
  // Assumes the average rate so far holds: 100 of 400 done in 10 s gives 300 × 10 / 100 = 30 s
  // left.
  const auto left = uint64_t(double(total - done) * seconds / double(done));
  if (left >= 60) return std::to_string(left / 60) + " min " + std::to_string(left % 60) + " s left";
  return std::to_string(left) + " s left";
}

std::string commaParts(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!part.empty()) text += ", " + part;
  }
  return text;
}

ReadRate::ReadRate(std::optional<uint64_t> toRead) : toRead_(toRead), start_(ReadOnlyFile::bytesReadByAll()) {}

std::string ReadRate::text(double seconds) const {
  const uint64_t read = ReadOnlyFile::bytesReadByAll() - start_;
  // Counts bytes over all files since construction; the rate uses whole MiB, but the time left
  // uses exact bytes.
  return commaParts({rateText(read >> 20, seconds, "MiB"), toRead_ ? timeLeftText(read, *toRead_, seconds) : ""});
}

}  // namespace tavrin::cli
