#include "search/content/documents/cell_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kw {

namespace {

enum class Kind {
  kLiteral,   // text: `text`
  kDigit,     // '0', '#' or '?': `letter`
  kPoint,
  kComma,
  kPercent,
  kExponent,  // E+ or E-: `letter` is the sign
  kDate,      // y, m, d, h, s: `letter`, `count` of them
  kElapsed,   // [h], [m], [s]: `letter`
  kAmPm,      // `text`: "AM/PM", "am/pm", "A/P", "上午/下午"
  kGeneral,
  kText,      // '@'
};

struct Token {
  Kind kind;
  std::string text;
  char letter = 0;
  int count = 0;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (Lower(text[i]) != Lower(start[i])) return false;
  }
  return true;
}

// Sections splits a code at its top-level semicolons.
std::vector<std::string_view> Sections(std::string_view code) {
  std::vector<std::string_view> sections;
  std::size_t begin = 0;
  bool quoted = false;
  bool bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracket) {
      bracket = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      sections.push_back(code.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  sections.push_back(code.substr(begin));
  return sections;
}

// Tokens reads one section; false for what is not shown here.
bool Tokens(std::string_view section, std::vector<Token>* tokens) {
  const auto literal = [&](std::string_view text) {
    if (!tokens->empty() && tokens->back().kind == Kind::kLiteral) {
      tokens->back().text.append(text);
    } else {
      tokens->push_back({Kind::kLiteral, std::string(text)});
    }
  };
  for (std::size_t i = 0; i < section.size();) {
    const char c = section[i];
    const std::string_view rest = section.substr(i);
    if (c == '"') {
      const std::size_t end = section.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      literal(section.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 >= section.size()) return false;
      // One character, whose UTF-8 may take several bytes.
      std::size_t end = i + 2;
      while (end < section.size() && (static_cast<unsigned char>(section[end]) & 0xC0) == 0x80) {
        ++end;
      }
      literal(section.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '_' || c == '*') {
      // Padding as wide as a character, or a fill: no text.
      if (c == '_') literal(" ");
      i += 2;
      while (i < section.size() && (static_cast<unsigned char>(section[i]) & 0xC0) == 0x80) ++i;
    } else if (c == '[') {
      const std::size_t end = section.find(']', i);
      if (end == std::string_view::npos) return false;
      const std::string_view inside = section.substr(i + 1, end - i - 1);
      if (inside.starts_with('$')) {
        // A currency, and the locale after its dash.
        literal(inside.substr(1, inside.find('-') == std::string_view::npos
                                     ? std::string_view::npos
                                     : inside.find('-') - 1));
      } else if (!inside.empty() && (Lower(inside[0]) == 'h' || Lower(inside[0]) == 'm' ||
                                     Lower(inside[0]) == 's') &&
                 inside.find_first_not_of(inside[0]) == std::string_view::npos) {
        tokens->push_back({Kind::kElapsed, {}, Lower(inside[0]), static_cast<int>(inside.size())});
      } else if (inside.empty() || inside[0] == '<' || inside[0] == '>' || inside[0] == '=' ||
                 StartsWithNoCase(inside, "dbnum") || StartsWithNoCase(inside, "natnum")) {
        return false;  // a condition, or digits in another script
      }
      // Otherwise a colour: no text.
      i = end + 1;
    } else if (StartsWithNoCase(rest, "general")) {
      tokens->push_back({Kind::kGeneral, {}});
      i += 7;
    } else if (StartsWithNoCase(rest, "am/pm")) {
      tokens->push_back({Kind::kAmPm, std::string(rest.substr(0, 5))});
      i += 5;
    } else if (StartsWithNoCase(rest, "a/p")) {
      tokens->push_back({Kind::kAmPm, std::string(rest.substr(0, 3))});
      i += 3;
    } else if (rest.starts_with("上午/下午")) {
      tokens->push_back({Kind::kAmPm, "上午/下午"});
      i += std::string_view("上午/下午").size();
    } else if (c == '0' || c == '#' || c == '?') {
      tokens->push_back({Kind::kDigit, {}, c});
      ++i;
    } else if (c == '.') {
      tokens->push_back({Kind::kPoint, {}});
      ++i;
    } else if (c == ',') {
      tokens->push_back({Kind::kComma, {}});
      ++i;
    } else if (c == '%') {
      tokens->push_back({Kind::kPercent, {}});
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
               (section[i + 1] == '+' || section[i + 1] == '-')) {
      tokens->push_back({Kind::kExponent, {}, section[i + 1]});
      i += 2;
    } else if (c == '@') {
      tokens->push_back({Kind::kText, {}});
      ++i;
    } else if (Lower(c) == 'y' || Lower(c) == 'm' || Lower(c) == 'd' || Lower(c) == 'h' ||
               Lower(c) == 's') {
      std::size_t end = i;
      while (end < section.size() && Lower(section[end]) == Lower(c)) ++end;
      tokens->push_back({Kind::kDate, {}, Lower(c), static_cast<int>(end - i)});
      i = end;
    } else if (Lower(c) == 'b' || Lower(c) == 'g' || Lower(c) == 'e' || Lower(c) == 'a') {
      return false;  // eras and calendars, day names in other scripts
    } else {
      std::size_t end = i + 1;
      while (end < section.size() && (static_cast<unsigned char>(section[end]) & 0xC0) == 0x80) {
        ++end;
      }
      literal(section.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// ---- numbers ----

// Rounded is a non-negative number rounded to `decimals` places, as
// decimal digits: the number is 0.digits times 10^point.
struct Rounded {
  std::string digits;
  int point = 0;
  std::string Integer() const {
    std::string integer;
    for (int i = 0; i < point; ++i) {
      integer += i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    }
    const std::size_t first = integer.find_first_not_of('0');
    return first == std::string::npos ? std::string() : integer.substr(first);
  }
  std::string Fraction(int decimals) const {
    std::string fraction;
    for (int j = 0; j < decimals; ++j) {
      const int at = point + j;
      fraction += at >= 0 && at < static_cast<int>(digits.size())
                      ? digits[static_cast<std::size_t>(at)]
                      : '0';
    }
    return fraction;
  }
};

// Round rounds as the program does: to 15 significant digits, then half
// away from zero.
Rounded Round(double value, int decimals) {
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%.14e", value);
  Rounded rounded;
  rounded.digits += text[0];
  rounded.digits.append(text.data() + 2, 14);
  const char* exponent = std::strchr(text.data(), 'e');
  if (exponent == nullptr) return rounded;  // no finite number
  rounded.point = std::atoi(exponent + 1) + 1;
  const int keep = rounded.point + decimals;
  if (keep < 0) {
    rounded.digits.clear();
  } else if (keep < static_cast<int>(rounded.digits.size())) {
    const bool up = rounded.digits[static_cast<std::size_t>(keep)] >= '5';
    rounded.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      std::size_t at = rounded.digits.size();
      while (at > 0 && rounded.digits[at - 1] == '9') rounded.digits[--at] = '0';
      if (at == 0) {
        rounded.digits.insert(rounded.digits.begin(), '1');
        ++rounded.point;
      } else {
        ++rounded.digits[at - 1];
      }
    }
  }
  return rounded;
}

std::string General(double value) {
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%.15g", value);
  return text.data();
}

// Digits fills placeholders ("#,##0") with `digits` from the right, the
// extra digits in front; `grouped` puts a comma between thousands.
std::string IntegerPart(const std::string& placeholders, std::string digits, bool grouped) {
  std::size_t required = 0;
  char pad = '0';
  for (const char c : placeholders) {
    if (c == '0' || c == '?') ++required;
    if (c == '?') pad = ' ';
  }
  if (digits.size() < required) digits.insert(0, required - digits.size(), pad);
  if (!grouped) return digits;
  std::string with_commas;
  const std::size_t first = digits.find_first_not_of(' ');
  for (std::size_t i = 0; i < digits.size(); ++i) {
    with_commas += digits[i];
    const std::size_t left = digits.size() - 1 - i;
    if (left > 0 && left % 3 == 0 && first != std::string::npos && i >= first) with_commas += ',';
  }
  return with_commas;
}

std::string FractionPart(const std::string& placeholders, std::string digits) {
  for (std::size_t i = placeholders.size(); i > 0 && digits[i - 1] == '0'; --i) {
    if (placeholders[i - 1] == '0') break;
    if (placeholders[i - 1] == '#') digits.erase(i - 1, 1);
    if (placeholders[i - 1] == '?') digits[i - 1] = ' ';
  }
  return digits;
}

std::optional<std::string> FormatDigits(double value, const std::vector<Token>& tokens) {
  // Where the digits stand; literals around them stay where they are.
  std::size_t first = tokens.size();
  std::size_t last = 0;
  int percents = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Kind::kPercent) ++percents;
    if (tokens[i].kind == Kind::kDigit) {
      first = std::min(first, i);
      last = i;
    }
    if (tokens[i].kind == Kind::kText) return std::nullopt;
  }
  for (int i = 0; i < percents; ++i) value *= 100;
  // As many percent signs as make it overflow: the program shows no number.
  if (!std::isfinite(value)) return std::nullopt;
  std::string out;
  const auto general_or_literal = [&](const Token& token) {
    if (token.kind == Kind::kLiteral) out += token.text;
    if (token.kind == Kind::kPercent) out += '%';
    if (token.kind == Kind::kGeneral) out += General(value);
    if (token.kind == Kind::kComma) out += ',';
  };
  if (first == tokens.size()) {
    // No digits: the literals, and a General where it stands.
    for (const Token& token : tokens) general_or_literal(token);
    return out;
  }
  std::string integer;
  std::string fraction;
  std::string exponent;
  char exponent_sign = 0;
  bool point = false;
  bool grouped = false;
  int scale = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const Token& token = tokens[i];
    switch (token.kind) {
      case Kind::kDigit:
        (exponent_sign != 0 ? exponent : point ? fraction : integer) += token.letter;
        break;
      case Kind::kPoint:
        if (point || exponent_sign != 0) return std::nullopt;
        point = true;
        break;
      case Kind::kComma:
        if (!point && exponent_sign == 0) grouped = true;
        break;
      case Kind::kExponent:
        if (exponent_sign != 0) return std::nullopt;
        exponent_sign = token.letter;
        break;
      case Kind::kPercent:
        break;
      default:
        return std::nullopt;  // literals among the digits, a date, a General
    }
  }
  // Commas right after the last digit divide by a thousand each.
  for (std::size_t i = last + 1; i < tokens.size() && tokens[i].kind == Kind::kComma; ++i) {
    ++scale;
  }
  for (int i = 0; i < scale; ++i) value /= 1000;
  const int decimals = static_cast<int>(fraction.size());
  std::string number;
  if (exponent_sign != 0) {
    if (integer.size() != 1 || exponent.empty()) return std::nullopt;
    int power = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(value)));
    Rounded mantissa = Round(value / std::pow(10.0, power), decimals);
    if (mantissa.point > 1) {
      ++power;
      mantissa = Round(value / std::pow(10.0, power), decimals);
    }
    number = IntegerPart(integer, mantissa.Integer(), false);
    if (point) number += "." + FractionPart(fraction, mantissa.Fraction(decimals));
    std::string digits = std::to_string(std::abs(power));
    if (digits.size() < exponent.size()) digits.insert(0, exponent.size() - digits.size(), '0');
    number += std::string("E") + (power < 0 ? "-" : exponent_sign == '+' ? "+" : "") + digits;
  } else {
    const Rounded rounded = Round(value, decimals);
    number = IntegerPart(integer, rounded.Integer(), grouped);
    if (point) number += "." + FractionPart(fraction, rounded.Fraction(decimals));
  }
  for (std::size_t i = 0; i < first; ++i) general_or_literal(tokens[i]);
  out += number;
  for (std::size_t i = last + 1 + static_cast<std::size_t>(scale); i < tokens.size(); ++i) {
    general_or_literal(tokens[i]);
  }
  return out;
}

// ---- dates ----

// CivilFromDays is the date `days` after 1970-01-01 (H. Hinnant's
// algorithm).
void CivilFromDays(long long days, long long* year, unsigned* month, unsigned* day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<long long>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

std::string TwoDigits(long long value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::optional<std::string> FormatDate(double value, const std::vector<Token>& tokens,
                                      bool date1904) {
  if (date1904) value += 1462;
  // The last day the program shows, 9999-12-31.
  if (!(value >= 0) || value >= 2958466) return std::nullopt;
  long long days = static_cast<long long>(std::floor(value));
  long long seconds = std::llround((value - static_cast<double>(days)) * 86400);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  long long year = 1900;
  unsigned month = 1;
  unsigned day = 0;
  int weekday = 0;  // 0 Sunday
  if (days == 60) {
    // The 29 February 1900 that the program counts, as Lotus did.
    month = 2;
    day = 29;
    weekday = 3;
  } else if (days > 0) {
    // 1899-12-31 is 25568 days before 1970-01-01; from 1 March 1900 on,
    // one day more stands in the count.
    const long long since_epoch = days - 25568 - (days > 60 ? 1 : 0);
    CivilFromDays(since_epoch, &year, &month, &day);
    weekday = static_cast<int>(((since_epoch % 7) + 11) % 7);
  }
  bool twelve_hours = false;
  for (const Token& token : tokens) {
    if (token.kind == Kind::kAmPm) twelve_hours = true;
    if (token.kind == Kind::kDigit || token.kind == Kind::kExponent ||
        token.kind == Kind::kText) {
      return std::nullopt;  // fractions of a second, or a number beside the date
    }
  }
  static constexpr std::array<std::string_view, 12> kMonths = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  static constexpr std::array<std::string_view, 7> kDays = {
      "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const long long hour = seconds / 3600;
  const long long minute = seconds / 60 % 60;
  const long long second = seconds % 60;
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    switch (token.kind) {
      case Kind::kLiteral:
        out += token.text;
        break;
      case Kind::kComma:
        out += ',';
        break;
      case Kind::kPoint:
        out += '.';
        break;
      case Kind::kPercent:
        out += '%';
        break;
      case Kind::kGeneral:
        out += General(value);
        break;
      case Kind::kAmPm:
        if (token.text == "上午/下午") {
          out += hour < 12 ? "上午" : "下午";
        } else {
          const std::string_view text = token.text;
          const std::size_t slash = text.find('/');
          out += hour < 12 ? text.substr(0, slash) : text.substr(slash + 1);
        }
        break;
      case Kind::kElapsed: {
        const long long total = token.letter == 'h'   ? days * 24 + hour
                                : token.letter == 'm' ? (days * 24 + hour) * 60 + minute
                                                      : days * 86400 + seconds;
        out += token.count > 1 ? TwoDigits(total) : std::to_string(total);
        break;
      }
      case Kind::kDate: {
        const int count = token.count;
        switch (token.letter) {
          case 'y':
            out += count <= 2 ? TwoDigits(year % 100) : std::to_string(year);
            break;
          case 'd':
            if (count == 1) out += std::to_string(day);
            if (count == 2) out += TwoDigits(day);
            if (count == 3) out += kDays[static_cast<std::size_t>(weekday)].substr(0, 3);
            if (count >= 4) out += kDays[static_cast<std::size_t>(weekday)];
            break;
          case 'h': {
            long long shown = hour;
            if (twelve_hours) shown = hour % 12 == 0 ? 12 : hour % 12;
            out += count >= 2 ? TwoDigits(shown) : std::to_string(shown);
            break;
          }
          case 's':
            out += count >= 2 ? TwoDigits(second) : std::to_string(second);
            break;
          case 'm': {
            // Minutes right after an hour or right before a second; a
            // month otherwise.
            bool minutes = false;
            for (std::size_t j = i; j-- > 0;) {
              if (tokens[j].kind == Kind::kLiteral) continue;
              minutes = (tokens[j].kind == Kind::kDate && tokens[j].letter == 'h') ||
                        tokens[j].kind == Kind::kElapsed;
              break;
            }
            for (std::size_t j = i + 1; !minutes && j < tokens.size(); ++j) {
              if (tokens[j].kind == Kind::kLiteral) continue;
              minutes = tokens[j].kind == Kind::kDate && tokens[j].letter == 's';
              break;
            }
            if (minutes && count <= 2) {
              out += count == 2 ? TwoDigits(minute) : std::to_string(minute);
            } else if (count == 1) {
              out += std::to_string(month);
            } else if (count == 2) {
              out += TwoDigits(month);
            } else if (count == 3) {
              out += kMonths[month - 1].substr(0, 3);
            } else if (count == 4) {
              out += kMonths[month - 1];
            } else {
              out += kMonths[month - 1].substr(0, 1);
            }
            break;
          }
          default:
            break;
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string Trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> FormatNumber(double value, std::string_view code, bool date1904) {
  if (!std::isfinite(value)) return std::nullopt;
  const std::vector<std::string_view> sections = Sections(code);
  std::size_t chosen = 0;
  bool minus = false;
  if (value < 0) {
    if (sections.size() >= 2) {
      chosen = 1;
    } else {
      minus = true;
    }
  } else if (value == 0 && sections.size() >= 3) {
    chosen = 2;
  }
  std::vector<Token> tokens;
  if (!Tokens(sections[chosen], &tokens)) return std::nullopt;
  bool date = false;
  for (const Token& token : tokens) {
    date = date || token.kind == Kind::kDate || token.kind == Kind::kElapsed ||
           token.kind == Kind::kAmPm;
  }
  // A date's negative section shows the same date; a number's, its size.
  const double shown = date ? value : std::fabs(value);
  std::optional<std::string> text =
      date ? FormatDate(shown, tokens, date1904) : FormatDigits(shown, tokens);
  if (!text) return std::nullopt;
  if (minus && !date) text->insert(0, "-");
  return Trimmed(std::move(*text));
}

std::string_view BuiltInNumberFormat(unsigned id) {
  // The built-in formats of ECMA-376 (18.8.30, numFmt), with the dates and
  // times of zh-CN.
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);(\"$\"#,##0)";
    case 6: return "\"$\"#,##0_);[Red](\"$\"#,##0)";
    case 7: return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
    case 8: return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27: case 36: case 50: case 52: case 57: return "yyyy\"年\"m\"月\"";
    case 28: case 29: case 51: case 53: case 54: case 58: return "m\"月\"d\"日\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"时\"mm\"分\"";
    case 33: return "h\"时\"mm\"分\"ss\"秒\"";
    case 34: case 55: return "上午/下午h\"时\"mm\"分\"";
    case 35: case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 48: return "##0.0E+0";
    default: return {};
  }
}

std::string_view OtherBuiltInNumberFormat(unsigned id) {
  switch (id) {
    case 14: return "m/d/yyyy";
    case 22: return "m/d/yyyy h:mm";
    default: return {};
  }
}

}  // namespace kw
