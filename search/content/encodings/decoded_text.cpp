#include "search/content/encodings/decoded_text.h"

#include <algorithm>
#include <cstring>

#include "common/utf8.h"
#include "platform/text_codec.h"
#include "search/content/encodings/form_matcher.h"
#include "search/content/encodings/text_forms.h"

namespace kw::encodings {

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;
constexpr std::uint8_t kNoCharacter = 0xFF;

bool IsLead(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrail(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Resolve is the UTF-8 of the character `bytes`, empty where the encoding
// does not store that character as exactly these bytes.
std::string Resolve(std::string_view bytes, platform::TextCodec codec) {
  std::string text;
  std::string back;
  if (!platform::DecodeCharacter(bytes, codec, &text)) return {};
  if (!platform::EncodeText(text, codec, &back) || back != bytes) return {};
  return text;
}

}  // namespace

TextDecoder::TextDecoder(TextEncoding encoding, bool skip_mark, bool strict_escape,
                         std::shared_ptr<CharacterCache> cache)
    : encoding_(encoding),
      skip_mark_(skip_mark),
      strict_escape_(strict_escape),
      cache_(std::move(cache)) {}

void TextDecoder::Reset() {
  offset_ = 0;
  carry_.clear();
  pending_lead_ = 0;
  has_pending_lead_ = false;
}

void TextDecoder::Escape(std::string* out) const {
  out->append(strict_escape_ ? std::string_view("\xFF") : std::string_view("\xEF\xBF\xBD"));
}

void TextDecoder::Feed(const char* data, std::size_t size, bool last, std::string* out) {
  std::string joined;
  if (!carry_.empty()) {
    joined.reserve(carry_.size() + size);
    joined.assign(carry_).append(data, size);
    carry_.clear();
    data = joined.data();
    size = joined.size();
  }
  if (encoding_ == TextEncoding::kUtf16Le || encoding_ == TextEncoding::kUtf16Be) {
    FeedUtf16(data, size, last, out);
  } else {
    FeedMultiByte(data, size, last, out);
  }
}

void TextDecoder::FeedUtf16(const char* data, std::size_t size, bool last, std::string* out) {
  const bool little = encoding_ == TextEncoding::kUtf16Le;
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  for (; i + 2 <= size; i += 2, offset_ += 2) {
    const std::uint32_t unit = little ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1];
    if (has_pending_lead_) {
      has_pending_lead_ = false;
      if (IsTrail(unit)) {
        AppendUtf8(0x10000 + ((pending_lead_ - 0xD800) << 10) + (unit - 0xDC00), out);
        continue;
      }
      Escape(out);
    }
    if (offset_ == 0 && skip_mark_ && unit == 0xFEFF) continue;
    if (IsLead(unit)) {
      pending_lead_ = unit;
      has_pending_lead_ = true;
    } else if (IsTrail(unit)) {
      Escape(out);
    } else {
      AppendUtf8(unit, out);
    }
  }
  if (i < size) {
    if (last) {
      if (has_pending_lead_) Escape(out);
      has_pending_lead_ = false;
      Escape(out);  // the odd last byte
    } else {
      carry_.assign(data + i, size - i);
    }
  } else if (last && has_pending_lead_) {
    has_pending_lead_ = false;
    Escape(out);
  }
}

void TextDecoder::FeedMultiByte(const char* data, std::size_t size, bool last, std::string* out) {
  const bool gb = encoding_ == TextEncoding::kGb18030;
  const std::size_t longest = gb ? 4 : 2;
  std::size_t i = 0;
  while (i < size) {
    // ASCII stands for itself: the common case, a run at a time.
    std::size_t run = i;
    while (run < size && static_cast<unsigned char>(data[run]) < 0x80) ++run;
    out->append(data + i, run - i);
    i = run;
    if (i == size) break;
    if (!last && size - i < longest) {
      carry_.assign(data + i, size - i);
      break;
    }
    const std::size_t length =
        gb ? GbCharLength(data + i, size - i) : Big5CharLength(data + i, size - i);
    Character(data + i, length, out);
    i += length;
  }
  offset_ += size - carry_.size();
}

void TextDecoder::Character(const char* bytes, std::size_t length, std::string* out) {
  const platform::TextCodec codec = CodecOf(encoding_);
  const std::string_view character(bytes, length);
  if (length == 2) {
    auto& table = cache_->two_byte_;
    if (table.empty()) table.resize(128 * 256);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    CharacterCache::Known& known = table[static_cast<std::size_t>(b[0] - 0x80) * 256 + b[1]];
    if (known.length == 0) {
      const std::string text = Resolve(character, codec);
      if (text.empty() || text.size() > known.utf8.size()) {
        known.length = kNoCharacter;
      } else {
        std::memcpy(known.utf8.data(), text.data(), text.size());
        known.length = static_cast<std::uint8_t>(text.size());
      }
    }
    if (known.length == kNoCharacter) {
      Escape(out);
    } else {
      out->append(known.utf8.data(), known.length);
    }
    return;
  }
  std::uint32_t key = static_cast<std::uint32_t>(length) << 28;
  for (std::size_t k = 0; k < length; ++k) {
    key ^= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
  }
  auto& others = cache_->others_;
  auto found = others.find(key);
  if (found == others.end()) {
    // Few distinct ones in any text; a file of random bytes could bring
    // many, so the cache stops growing at a bound.
    std::string text = Resolve(character, codec);
    if (others.size() >= 65536) {
      if (text.empty()) {
        Escape(out);
      } else {
        out->append(text);
      }
      return;
    }
    found = others.emplace(key, std::move(text)).first;
  }
  if (found->second.empty()) {
    Escape(out);
  } else {
    out->append(found->second);
  }
}

struct DecodingFileSystem::Reading {
  explicit Reading(const DecodingFileSystem& fs)
      : decoder(fs.encoding_, fs.skip_mark_, fs.strict_escape_, fs.cache_),
        in(new char[kReadBytes]) {}
  TextDecoder decoder;
  std::unique_ptr<char[]> in;
  std::string out;
  std::size_t out_at = 0;
  bool ended = false;
};

DecodingFileSystem::DecodingFileSystem(platform::FileSystem& inner, TextEncoding encoding,
                                       bool skip_mark, bool strict_escape,
                                       std::shared_ptr<CharacterCache> cache)
    : ForwardingFileSystem(inner),
      encoding_(encoding),
      skip_mark_(skip_mark),
      strict_escape_(strict_escape),
      cache_(std::move(cache)) {}

DecodingFileSystem::~DecodingFileSystem() = default;

DecodingFileSystem::Reading* DecodingFileSystem::Find(platform::FileHandle file) {
  for (auto& [handle, reading] : readings_) {
    if (handle == file) return reading.get();
  }
  return nullptr;
}

int DecodingFileSystem::OpenReadIn(platform::FolderHandle folder, const std::string& path,
                                   std::size_t name_offset, platform::EntryKind kind,
                                   platform::FileHandle* file, std::uint64_t* size) {
  auto reading = std::make_unique<Reading>(*this);
  const int error = inner().OpenReadIn(folder, path, name_offset, kind, file, size);
  if (error != 0) return error;
  readings_.emplace_back(*file, std::move(reading));
  return 0;
}

int DecodingFileSystem::Read(platform::FileHandle file, char* buffer, std::size_t size,
                             std::size_t* bytes_read) {
  Reading* r = Find(file);
  if (r == nullptr) return inner().Read(file, buffer, size, bytes_read);
  while (r->out_at == r->out.size() && !r->ended) {
    r->out.clear();
    r->out_at = 0;
    std::size_t got = 0;
    if (const int error = inner().Read(file, r->in.get(), kReadBytes, &got); error != 0) {
      return error;
    }
    r->ended = got == 0;
    r->decoder.Feed(r->in.get(), got, r->ended, &r->out);
  }
  const std::size_t count = std::min(size, r->out.size() - r->out_at);
  std::memcpy(buffer, r->out.data() + r->out_at, count);
  r->out_at += count;
  *bytes_read = count;
  return 0;
}

int DecodingFileSystem::Close(platform::FileHandle file) {
  readings_.erase(std::remove_if(readings_.begin(), readings_.end(),
                                 [&](const auto& entry) { return entry.first == file; }),
                  readings_.end());
  return inner().Close(file);
}

}  // namespace kw::encodings
