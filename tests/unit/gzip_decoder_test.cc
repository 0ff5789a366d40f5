#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/https/gzip_decoder.h"

namespace kx {
namespace {

// Raw deflate data of text, without a wrapper.
std::string Deflate(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string LittleEndian32(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

std::string Trailer(const std::string& text) {
  uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  return LittleEndian32(crc) + LittleEndian32(static_cast<uint32_t>(text.size()));
}

const std::string kPlainHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);

std::string Gzip(const std::string& text) { return kPlainHeader + Deflate(text) + Trailer(text); }

struct Outcome {
  std::string text;
  Status status;
};

// Feeds body in pieces of piece_size bytes, then ends it.
Outcome Decode(const std::string& body, size_t piece_size) {
  GzipDecoder decoder;
  Outcome outcome;
  auto sink = [&](std::string_view decoded) {
    outcome.text.append(decoded);
    return Status::OK();
  };
  for (size_t at = 0; at < body.size() && outcome.status.ok(); at += piece_size) {
    outcome.status = decoder.Write(std::string_view(body).substr(at, piece_size), sink);
  }
  if (outcome.status.ok()) outcome.status = decoder.Finish();
  return outcome;
}

TEST(GzipDecoder, DecodesWhateverThePiecesAre) {
  std::string log;
  for (int i = 0; i < 20000; ++i) log += "line " + std::to_string(i) + " of the log\n";
  // Extra field, file name, comment and header CRC, as RFC 1952 allows.
  std::string fancy_header("\x1f\x8b\x08\x1e\x00\x00\x00\x00\x00\x03\x03\x00xyzname\0comment\0",
                           28);
  uint32_t header_crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(fancy_header.data()),
                                  static_cast<uInt>(fancy_header.size())));
  fancy_header += LittleEndian32(header_crc).substr(0, 2);
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  } cases[] = {
      {"one member", Gzip(log), log},
      {"two members", Gzip("first\n") + Gzip("second\n"), "first\nsecond\n"},
      {"an empty body", "", ""},
      {"an empty member", Gzip(""), ""},
      {"every header field", fancy_header + Deflate("named\n") + Trailer("named\n"), "named\n"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      Outcome outcome = Decode(c.body, piece);
      EXPECT_EQ(outcome.status, Status::OK()) << c.name << " in pieces of " << piece;
      EXPECT_TRUE(outcome.text == c.text) << c.name << " in pieces of " << piece;
    }
  }
}

TEST(GzipDecoder, FaultsInGoWords) {
  std::string good = Gzip("hello, hello, hello\n");
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 8] ^= 1;
  std::string long_name("\x1f\x8b\x08\x08\x00\x00\x00\x00\x00\xff", 10);
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  } cases[] = {
      {"not gzip", "not gzip at all", "gzip: invalid header"},
      {"shorter than a header", "xy", "unexpected EOF"},
      {"cut in the deflate data", good.substr(0, 14), "unexpected EOF"},
      {"cut in the trailer", good.substr(0, good.size() - 5), "unexpected EOF"},
      {"wrong checksum", bad_crc, "gzip: invalid checksum"},
      {"invalid block type", kPlainHeader + "\xff\xff\xff\xff",
       "flate: corrupt input before offset 1"},
      {"a stray byte after a member", good + "x", "unexpected EOF"},
      {"garbage after a member", good + "garbage after", "gzip: invalid header"},
      {"wrong header checksum", std::string("\x1f\x8b\x08\x02\x00\x00\x00\x00\x00\xff\x00\x00", 12),
       "gzip: invalid header"},
      {"file name without end", long_name + std::string(512, 'n') + '\0', "gzip: invalid header"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{1} << 20}) {
      EXPECT_EQ(Decode(c.body, piece).status.message(), c.error)
          << c.name << " in pieces of " << piece;
    }
  }
}

TEST(GzipDecoder, ARefusingSinkStopsTheDecoding) {
  std::string body = Gzip(std::string(1 << 20, 'x'));
  GzipDecoder decoder;
  size_t seen = 0;
  auto sink = [&](std::string_view decoded) {
    seen += decoded.size();
    return seen > 100000 ? Status::Error("too long") : Status::OK();
  };
  EXPECT_EQ(decoder.Write(body, sink), Status::Error("too long"));
  EXPECT_LT(seen, size_t{1} << 20);
  EXPECT_EQ(decoder.Write("more", sink), Status::Error("too long"));
  EXPECT_EQ(decoder.Finish(), Status::Error("too long"));
}

}  // namespace
}  // namespace kx
