// SPDX-License-Identifier: MIT
// The bounded wide formatter. Conversions, as the system's wide formatters read them:
//   %s %ls %ws  wide text (WideChar*)      %S %hs  narrow text (char*)
//   %c %lc      wide character             %C %hc  narrow character
//   %d %i %u %x %X  integers, with h, hh, l, ll, z      %%  a percent sign
// with the flags - + space 0 #, a width and a precision (digits or *). An unknown conversion
// fails the formatting.
#include <cstdarg>
#include <cstdlib>

#include "runtime/definitions.h"
#include "runtime/text_support.h"

namespace {

constexpr uint32_t kInvalidArgument = 0x80070057u;
// Returned for a text that was cut and also for a malformed format or a failed conversion, so a
// caller cannot tell these apart by the code.
constexpr uint32_t kInsufficientBuffer = 0x8007007Au;
constexpr uint32_t kLargestCapacity = 0x7FFFFFFFu;

// Writes at most limit units and counts all that were asked for.
class WideSink {
 public:
  // The limit leaves out the terminator, which Definitions_FormatWide writes itself.
  WideSink(WideChar* destination, uint32_t limit) : destination_(destination), limit_(limit) {}
  // Units past the limit are dropped but still counted, and that is how Definitions_FormatWide
  // notices a cut: with a limit of 3, putting "abcde" stores "abc" and leaves length() at 5.
  void Put(WideChar unit) {
    if (length_ < limit_) destination_[length_] = unit;
    ++length_;
  }
  void Repeat(WideChar unit, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(unit);
  }
  uint64_t length() const { return length_; }

 private:
  WideChar* destination_;
  uint64_t limit_;
  uint64_t length_ = 0;
};

enum class Width { Default, Char, Short, Long, LongLong, Size };

// What stands between the percent sign and the type letter. FormatInto fills a new one for each
// conversion, so no flag carries over to the next.
struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  long width = 0;
  // Kept apart from 0, which is a real precision: "%.0s" writes no text, while "%s" writes all of
  // it.
  long precision = -1;  // none
  // Looked at by the integer conversions only; text and characters go by narrow and wide.
  Width size = Width::Default;
  bool narrow = false;  // h: narrow text or character
  bool wide = false;    // l or w: wide text or character
};

// Leaves the cursor on the first unit that is not a digit, and gives 0 when there is none.
long ReadNumber(const WideChar*& cursor) {
  long value = 0;
  while (*cursor >= u'0' && *cursor <= u'9') {
    // Stops growing at nine digits, at most 999999999, which fits a 32-bit long. Further digits
    // are still stepped over, so that they are not taken for the type letter.
    if (value < 100000000) value = value * 10 + (*cursor - u'0');
    ++cursor;
  }
  return value;
}

// Flags may come in any order and repeat. A leading 0 is taken here and not as part of the width:
// "%08X" gives the zero flag and then width 8.
void ReadFlags(const WideChar*& cursor, Conversion& conversion) {
  for (;; ++cursor) {
    switch (*cursor) {
      case u'-': conversion.left = true; break;
      case u'0': conversion.zero = true; break;
      case u'+': conversion.plus = true; break;
      case u' ': conversion.space = true; break;
      case u'#': conversion.alternate = true; break;
      default: return;
    }
  }
}

void ReadSize(const WideChar*& cursor, Conversion& conversion) {
  switch (*cursor) {
    case u'h':
      ++cursor;
      conversion.narrow = true;
      conversion.size = Width::Short;
      if (*cursor == u'h') ++cursor, conversion.size = Width::Char;
      return;
    case u'l':
      ++cursor;
      conversion.wide = true;
      conversion.size = Width::Long;
      if (*cursor == u'l') ++cursor, conversion.size = Width::LongLong;
      return;
    case u'w': ++cursor, conversion.wide = true; return;
    case u'z': ++cursor, conversion.size = Width::Size; return;
    default: return;
  }
}

// The units of a field, padded to the conversion's width.
void PutField(WideSink& sink, const Conversion& conversion, const WideChar* units, size_t count) {
  // Compared before subtracting, because the unsigned difference would wrap to a huge padding when
  // the field is wider than the width.
  const size_t padding = static_cast<size_t>(conversion.width) > count
                             ? static_cast<size_t>(conversion.width) - count : 0;
  if (!conversion.left) sink.Repeat(u' ', padding);
  for (size_t i = 0; i < count; ++i) sink.Put(units[i]);
  if (conversion.left) sink.Repeat(u' ', padding);
}

void PutText(WideSink& sink, const Conversion& conversion, const WideChar* text) {
  static const WideChar kNull[] = u"(null)";
  if (text == nullptr) text = kNull;
  size_t count = Definitions_WideLength(text);
  if (conversion.precision >= 0 && static_cast<size_t>(conversion.precision) < count) {
    count = static_cast<size_t>(conversion.precision);
  }
  PutField(sink, conversion, text, count);
}

bool PutNarrowText(WideSink& sink, const Conversion& conversion, const char* text) {
  // Handled before the conversion, because Definitions_ToWide also gives none when memory runs
  // out, and that has to fail the formatting.
  if (text == nullptr) {
    PutText(sink, conversion, nullptr);
    return true;
  }
  WideChar* wide = Definitions_ToWide(text);
  if (wide == nullptr) return false;
  PutText(sink, conversion, wide);
  Definitions_FreeWide(wide);
  return true;
}

// Builds the field as padding, prefix, zeros, digits. For example, "%+.3d" with 7 has one digit,
// two zeros and the prefix "+", giving "+007".
void PutInteger(WideSink& sink, Conversion conversion, uint64_t magnitude, bool negative,
                unsigned base, bool upper) {
  const char* digitsOf = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Filled from the lowest digit up and written out backwards. The largest 64-bit value takes 20
  // decimal digits, so 24 are enough for bases 10 and 16.
  WideChar digits[24];
  size_t digitCount = 0;
  while (magnitude != 0) {
    digits[digitCount++] = static_cast<WideChar>(digitsOf[magnitude % base]);
    magnitude /= base;
  }
  // Zero yields no digits in the loop above; the default precision of 1 supplies its single "0",
  // and "%.0d" with 0 writes no digit.
  const size_t precision = conversion.precision >= 0 ? static_cast<size_t>(conversion.precision) : 1;
  const size_t zeros = precision > digitCount ? precision - digitCount : 0;

  WideChar prefix[3];
  size_t prefixCount = 0;
  if (negative) {
    prefix[prefixCount++] = u'-';
  } else if (base == 10 && conversion.plus) {
    prefix[prefixCount++] = u'+';
  } else if (base == 10 && conversion.space) {
    prefix[prefixCount++] = u' ';
  }
  if (base == 16 && conversion.alternate && digitCount > 0) {
    prefix[prefixCount++] = u'0';
    prefix[prefixCount++] = upper ? u'X' : u'x';
  }
  const size_t count = prefixCount + zeros + digitCount;
  const size_t width = static_cast<size_t>(conversion.width);
  const size_t padding = width > count ? width - count : 0;
  // Left alignment or a given precision turns zero padding off, leaving spaces.
  const bool zeroPad = conversion.zero && !conversion.left && conversion.precision < 0;

  if (!conversion.left && !zeroPad) sink.Repeat(u' ', padding);
  for (size_t i = 0; i < prefixCount; ++i) sink.Put(prefix[i]);
  // Comes after the prefix, so that the zeros stand between it and the digits: "%#06x" with 255
  // gives "0x00ff".
  if (zeroPad) sink.Repeat(u'0', padding);
  sink.Repeat(u'0', zeros);
  while (digitCount > 0) sink.Put(digits[--digitCount]);
  if (conversion.left) sink.Repeat(u' ', padding);
}

// Char and short arrive promoted to int, so they are read as int and then narrowed: "%hhd" with
// 300 gives 44. The type read must match what the caller passed, or the later arguments are
// misread too.
int64_t SignedArgument(va_list& arguments, Width size) {
  switch (size) {
    case Width::Char: return static_cast<signed char>(va_arg(arguments, int));
    case Width::Short: return static_cast<short>(va_arg(arguments, int));
    case Width::Long: return va_arg(arguments, long);
    case Width::LongLong: return va_arg(arguments, long long);
    case Width::Size: return static_cast<int64_t>(va_arg(arguments, size_t));
    default: return va_arg(arguments, int);
  }
}

uint64_t UnsignedArgument(va_list& arguments, Width size) {
  switch (size) {
    case Width::Char: return static_cast<unsigned char>(va_arg(arguments, unsigned));
    case Width::Short: return static_cast<unsigned short>(va_arg(arguments, unsigned));
    case Width::Long: return va_arg(arguments, unsigned long);
    case Width::LongLong: return va_arg(arguments, unsigned long long);
    case Width::Size: return va_arg(arguments, size_t);
    default: return va_arg(arguments, unsigned);
  }
}

// Formats one conversion whose type is at cursor; false for an unknown one.
bool PutConversion(WideSink& sink, const Conversion& conversion, WideChar type,
                   va_list& arguments) {
  switch (type) {
    // Takes no argument and ignores flags, width and precision.
    case u'%': sink.Put(u'%'); return true;
    case u's':
      if (conversion.narrow) return PutNarrowText(sink, conversion, va_arg(arguments, const char*));
      PutText(sink, conversion, va_arg(arguments, const WideChar*));
      return true;
    case u'S': return PutNarrowText(sink, conversion, va_arg(arguments, const char*));
    case u'c':
    case u'C': {
      // The two letters have opposite defaults: %c is wide unless h is given, %C is narrow unless
      // l or w is given.
      const bool narrow = type == u'C' ? !conversion.wide : conversion.narrow;
      const int value = va_arg(arguments, int);
      // Going through unsigned char keeps a byte such as 0xE9 from being sign-extended to 0xFFE9.
      const WideChar unit = narrow ? static_cast<unsigned char>(value) : static_cast<WideChar>(value);
      PutField(sink, conversion, &unit, 1);
      return true;
    }
    case u'd':
    case u'i': {
      const int64_t value = SignedArgument(arguments, conversion.size);
      // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating
      // it as signed would overflow.
      const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      PutInteger(sink, conversion, magnitude, value < 0, 10, false);
      return true;
    }
    case u'u': PutInteger(sink, conversion, UnsignedArgument(arguments, conversion.size), false, 10, false); return true;
    case u'x': PutInteger(sink, conversion, UnsignedArgument(arguments, conversion.size), false, 16, false); return true;
    case u'X': PutInteger(sink, conversion, UnsignedArgument(arguments, conversion.size), false, 16, true); return true;
    default: return false;
  }
}

// Formats the whole text into the sink; false when the format is malformed or a conversion fails.
bool FormatInto(WideSink& sink, const WideChar* format, va_list& arguments) {
  // The helpers move this one cursor on by reference, in the fixed order flags, width, precision,
  // size, type. "%-8.3ls" is read as left, 8, 3, wide and then s.
  for (const WideChar* cursor = format; *cursor != 0;) {
    if (*cursor != u'%') {
      sink.Put(*cursor++);
      continue;
    }
    ++cursor;
    Conversion conversion;
    ReadFlags(cursor, conversion);
    if (*cursor == u'*') {
      ++cursor;
      const int width = va_arg(arguments, int);
      // A negative width argument means left alignment: -6 acts like "%-6".
      conversion.left = conversion.left || width < 0;
      conversion.width = width < 0 ? -static_cast<long>(width) : width;
    } else {
      conversion.width = ReadNumber(cursor);
    }
    if (*cursor == u'.') {
      ++cursor;
      if (*cursor == u'*') {
        ++cursor;
        const int precision = va_arg(arguments, int);
        // A negative precision argument counts as none given.
        conversion.precision = precision < 0 ? -1 : precision;
      } else {
        // A point without digits means precision 0.
        conversion.precision = ReadNumber(cursor);
      }
    }
    ReadSize(cursor, conversion);
    // A format that ends inside a conversion, such as "50%", stops here, before the cursor could
    // step over the terminator. What was already put stays in the sink.
    if (*cursor == 0 || !PutConversion(sink, conversion, *cursor, arguments)) return false;
    ++cursor;
  }
  return true;
}

}  // namespace

uint32_t Definitions_FormatWide(WideChar* destination, uint32_t capacity, const WideChar* format, ...) {
  // The destination is left untouched here, whereas a missing format below still gives an empty
  // text.
  if (destination == nullptr || capacity == 0 || capacity > kLargestCapacity) return kInvalidArgument;
  if (format == nullptr) {
    destination[0] = 0;
    return kInvalidArgument;
  }
  const uint32_t limit = capacity - 1;
  WideSink sink(destination, limit);
  va_list arguments;
  va_start(arguments, format);
  const bool formatted = FormatInto(sink, format, arguments);
  va_end(arguments);
  // A cut text ends at the last unit that fits; so does a failed one, at what it had written.
  const uint64_t length = sink.length() < limit ? sink.length() : limit;
  destination[length] = 0;
  // An exact fit succeeds: capacity 4 holds "abc", while "abcd" is cut to "abc" and reported.
  return formatted && sink.length() <= limit ? 0u : kInsufficientBuffer;
}
