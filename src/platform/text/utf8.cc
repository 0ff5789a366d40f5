/*
 * Decodes UTF-8 by Go's rules and builds on that decoder. Rune counting, space trimming and the
 * space-or-control check all walk the text with DecodeRune, advancing by its size; AppendRune
 * encodes in the other direction. IsSpace and IsControl classify decoded code points. Invalid
 * bytes arrive as kRuneError of width one and match neither.
 */
#include "platform/text/utf8.h"

namespace kx {

namespace {

// Continuation bytes have the form 10xxxxxx.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Unicode's White_Space property, as unicode.IsSpace reports it.
bool IsSpace(char32_t rune) {
  switch (rune) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return rune >= 0x2000 && rune <= 0x200A;
  }
}

bool IsControl(char32_t rune) { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); }

}  // namespace

DecodedRune DecodeRune(std::string_view text, size_t pos) {
  if (pos >= text.size()) return {kRuneError, 0};
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const size_t available = text.size() - pos;
  const unsigned char lead = s[0];
  if (lead < 0x80) return {lead, 1};

  size_t size;
  char32_t rune;
  // The second byte's range narrows for some leads: this excludes overlong
  // forms, surrogates and values past U+10FFFF, as Go does.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    rune = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    rune = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    rune = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Leads 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and 0xF5 upward start no
    // valid sequence.
    return {kRuneError, 1};
  }
  // A truncated sequence or an out-of-range second byte rejects only the lead, so decoding resumes
  // at the next byte: E0 80 80 decodes as three errors.
  if (available < size || s[1] < low || s[1] > high) return {kRuneError, 1};
  for (size_t i = 1; i < size; ++i) {
    if (!IsContinuation(s[i])) return {kRuneError, 1};
    // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9, "é".
    rune = (rune << 6) | (s[i] & 0x3F);
  }
  return {rune, size};
}

size_t RuneCount(std::string_view text) {
  size_t count = 0;
  // DecodeRune never returns size 0 while pos is inside text, so the loop always advances.
  for (size_t pos = 0; pos < text.size(); pos += DecodeRune(text, pos).size) ++count;
  return count;
}

void AppendRune(std::string* out, char32_t rune) {
  // Code points that UTF-8 cannot carry are replaced before encoding.
  if ((rune >= 0xD800 && rune <= 0xDFFF) || rune > 0x10FFFF) rune = kRuneError;
  if (rune < 0x80) {
    out->push_back(static_cast<char>(rune));
  } else if (rune < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (rune >> 6)));
    out->push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else if (rune < 0x10000) {
    // U+20AC gives E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (rune >> 12)));
    out->push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (rune >> 18)));
    out->push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  }
}

std::string_view TrimSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    DecodedRune r = DecodeRune(text, begin);
    if (!IsSpace(r.rune)) break;
    begin += r.size;
  }
  size_t end = text.size();
  while (end > begin) {
    // A white-space code point is one to three bytes long; try each length.
    size_t trimmed = 0;
    for (size_t size = 1; size <= 3 && size <= end - begin; ++size) {
      // Decoding within text.substr(0, end) keeps a sequence from running past end. The first
      // length that decodes to exactly that many valid bytes is the last code point. For "a"
      // followed by U+3000 (E3 80 80), lengths 1 and 2 start at continuation bytes and fail;
      // length 3 decodes the space and trims it.
      DecodedRune r = DecodeRune(text.substr(0, end), end - size);
      if (r.size == size && r.rune != kRuneError) {
        if (IsSpace(r.rune)) trimmed = size;
        break;
      }
    }
    // Trimming ends when the last three bytes hold no valid code point or hold one that is not
    // white space. No white-space code point needs four bytes.
    if (trimmed == 0) break;
    end -= trimmed;
  }
  return text.substr(begin, end - begin);
}

bool HoldsSpaceOrControl(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    DecodedRune r = DecodeRune(text, pos);
    // Invalid bytes decode as kRuneError, which is excluded explicitly.
    if (r.rune != kRuneError && (IsSpace(r.rune) || IsControl(r.rune))) return true;
    pos += r.size;
  }
  return false;
}

}  // namespace kx
