/*
 * Reads JSON text into a JsonValue tree with a recursive-descent Parser that walks one byte index
 * over the text, and writes JSON by building object text piece by piece. parseJson makes a Parser
 * whose document() reads one value and rejects anything but whitespace after it; value() picks
 * object, array, string, word or number by the first byte, and containers call it again with one
 * more level of depth. Each failure reports the byte offset where the parser stood. JsonObject
 * appends members to a body that starts with "{", and text() closes it; jsonQuoted escapes strings
 * after replacing bytes that are not UTF-8.
 */
#include "base/json.h"

#include <charconv>

#include "base/text.h"

namespace tavrin {

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  // keys and items are parallel, index for index; with duplicate names the first one wins.
  for (size_t i = 0; i < keys.size() && i < items.size(); ++i) {
    if (keys[i] == key) return &items[i];
  }
  return nullptr;
}

namespace {

template <class T>
std::optional<T> wholeNumber(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::Number) return std::nullopt;
  T value{};
  const char* end = v.text.data() + v.text.size();
  const auto [at, error] = std::from_chars(v.text.data(), end, value);
  // from_chars stops at a point or exponent, so "1.5" reads 1 but leaves at before the end and
  // gives nothing; a minus sign for the unsigned type, or a value out of range, sets error.
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

class Parser {
 public:
  Parser(std::string_view text, int depthLimit) : s_(text), depthLimit_(depthLimit) {}

  Result<JsonValue> document() {
    JsonValue root;
    if (Status read = value(root, 0); !read) return read.failure();
    skipSpace();
    // For "1 2" the parse fails at byte 2.
    if (i_ != s_.size()) return fail("text after the end of the document");
    return root;
  }

 private:
  // The byte reported is i_ at the moment of failing, not where the bad value began.
  Failure fail(const std::string& what) const { return damaged("not JSON at byte " + std::to_string(i_) + ": " + what); }

  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool take(char c) {
    skipSpace();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  Status value(JsonValue& v, int depth) {
    // The top-level value is depth 0, so with the default limit of 64 a value at depth 65 fails.
    if (depth > depthLimit_) return fail("nested deeper than " + std::to_string(depthLimit_) + " levels");
    skipSpace();
    if (i_ >= s_.size()) return fail("the text ends where a value should be");
    switch (s_[i_]) {
      case '{': return object(v, depth);
      case '[': return array(v, depth);
      case '"': v.kind = JsonValue::Kind::String; return string(v.text);
      case 't': return word("true", v, JsonValue::Kind::Boolean, true);
      case 'f': return word("false", v, JsonValue::Kind::Boolean, false);
      case 'n': return word("null", v, JsonValue::Kind::Null, false);
      // Any other first byte goes to number, which reports "not a value" for text such as "x".
      default: return number(v);
    }
  }

  Status word(std::string_view w, JsonValue& v, JsonValue::Kind kind, bool boolean) {
    // substr stops at the end of the text, so a cut-short "tru" compares unequal and fails.
    if (s_.substr(i_, w.size()) != w) return fail("an unknown word");
    i_ += w.size();
    v.kind = kind;
    v.boolean = boolean;
    return Ok{};
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  size_t digits() {
    const size_t start = i_;
    while (i_ < s_.size() && isDigit(s_[i_])) ++i_;
    return i_ - start;
  }

  Status number(JsonValue& v) {
    const size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    // A leading zero takes no more digits: "012" reads 0 and leaves "12" to fail as extra text.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (digits() == 0) {
      return fail("not a value");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (digits() == 0) return fail("a number without digits after its point");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (digits() == 0) return fail("a number without digits in its exponent");
    }
    v.kind = JsonValue::Kind::Number;
    // The number is kept as written; asUnsigned and asInteger convert it only when asked.
    v.text = std::string(s_.substr(start, i_ - start));
    return Ok{};
  }

  // Four hexadecimal digits after "\u".
  std::optional<uint32_t> hexUnit() {
    if (i_ + 4 > s_.size()) return std::nullopt;
    uint32_t unit = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = hexDigitValue(s_[i_ + k]);
      if (d < 0) return std::nullopt;
      // Example: "00e9" gives 0xE9.
      unit = unit << 4 | uint32_t(d);
    }
    i_ += 4;
    return unit;
  }

  Status unicodeEscape(std::string& out) {
    auto unit = hexUnit();
    if (!unit) return fail("a \\u escape without four hexadecimal digits");
    uint32_t cp = *unit;
    if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
      i_ += 2;
      auto low = hexUnit();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("a surrogate pair cut in half");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    appendUtf8(out, cp);  // a lone surrogate becomes '?'
    return Ok{};
  }

  Status string(std::string& out) {
    // Called with i_ on the quote; object names are read here too.
    ++i_;  // the opening quote
    out.clear();
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return Ok{};
      // Raw bytes from 0x80 up are copied without a UTF-8 check.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character inside a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // A backslash as the last byte ends up at the missing-quote failure.
      if (i_ >= s_.size()) break;
      const char e = s_[i_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u':
          if (Status u = unicodeEscape(out); !u) return u;
          break;
        default: return fail("an unknown escape in a string");
      }
    }
    return fail("a string without its closing quote");
  }

  Status array(JsonValue& v, int depth) {
    ++i_;
    v.kind = JsonValue::Kind::Array;
    if (take(']')) return Ok{};
    do {
      // The element is added before it is read; on failure the partial tree is thrown away with
      // the failure. A trailing comma, as in "[1,]", fails as "not a value".
      v.items.emplace_back();
      if (Status item = value(v.items.back(), depth + 1); !item) return item;
    } while (take(','));
    return take(']') ? Status(Ok{}) : Status(fail("an array without its closing bracket"));
  }

  Status object(JsonValue& v, int depth) {
    ++i_;
    v.kind = JsonValue::Kind::Object;
    if (take('}')) return Ok{};
    do {
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != '"') return fail("an object member without a quoted name");
      // A name and its value are appended in turn, which keeps keys and items aligned for find.
      v.keys.emplace_back();
      if (Status name = string(v.keys.back()); !name) return name;
      if (!take(':')) return fail("an object member without a colon");
      v.items.emplace_back();
      if (Status item = value(v.items.back(), depth + 1); !item) return item;
    } while (take(','));
    return take('}') ? Status(Ok{}) : Status(fail("an object without its closing brace"));
  }

  // A view over the caller's text; the Parser lives only for one parseJson call.
  std::string_view s_;
  size_t i_ = 0;
  int depthLimit_;
};

}  // namespace

std::optional<uint64_t> JsonValue::asUnsigned() const { return wholeNumber<uint64_t>(*this); }

std::optional<int64_t> JsonValue::asInteger() const { return wholeNumber<int64_t>(*this); }

Result<JsonValue> parseJson(std::string_view text, int depthLimit) { return Parser(text, depthLimit).document(); }

std::string jsonQuoted(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Replacing bad bytes first makes the output valid UTF-8 whatever the input.
  const std::string utf8 = shownUtf8(text);
  std::string out = "\"";
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

JsonObject& JsonObject::member(std::string_view key, const std::string& value) {
  // body_ is just "{" until the first member, so the comma comes only before the second and later
  // ones; duplicate keys are not checked.
  if (body_.size() > 1) body_ += ',';
  // value goes in unchanged, so callers pass text that is already JSON.
  body_ += jsonQuoted(key) + ":" + value;
  return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::string_view text) { return member(key, jsonQuoted(text)); }

JsonObject& JsonObject::add(std::string_view key, uint64_t number) { return member(key, std::to_string(number)); }

namespace {

template <class Item, class Text>
std::string jsonList(const std::vector<Item>& items, Text&& textOf) {
  std::string list = "[";
  for (const Item& item : items) {
    // Same rule as member: a comma only once the list holds an item.
    if (list.size() > 1) list += ',';
    list += textOf(item);
  }
  return list + "]";
}

}  // namespace

JsonObject& JsonObject::add(std::string_view key, const std::vector<std::string>& texts) {
  return member(key, jsonList(texts, [](const std::string& t) { return jsonQuoted(t); }));
}

JsonObject& JsonObject::add(std::string_view key, const std::vector<JsonObject>& objects) {
  return member(key, jsonList(objects, [](const JsonObject& o) { return o.text(); }));
}

JsonObject& JsonObject::addNull(std::string_view key) { return member(key, "null"); }

}  // namespace tavrin
