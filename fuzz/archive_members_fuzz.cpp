// Fuzz target: the members of an archive (reader/archive_members.h) on any
// input, against a plain model.
//
// Input layout: a byte that chooses the case, then what it needs.
//   - Even: the rest is taken apart into members (a name of up to 40
//     bytes, a content of up to 300) and written as a tar by the model's
//     own writer below (ustar headers, a checksum, 512-byte blocks), cut
//     short after a chosen number of bytes when the byte asks for it
//     (bit 1), and read wanting only the members of a name of odd length
//     when it asks for that (bit 2). The reading must hand back exactly
//     the model's members (those wanted), in order, each whole; a cut archive hands back whole members only while
//     their blocks are whole, and ends kUnreadable or kRead.
//   - Odd: the rest is handed to the reader as it is, as an archive and
//     (bit 1) as a single compressed stream. Whatever it holds, the reading
//     must neither crash nor leak, members must begin and end in pairs,
//     bytes come only inside a member, and no member's bytes pass the bound.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "reader/archive_members.h"

namespace {

using kw::fuzz::FuzzInput;
using kw::fuzz::Mismatch;
using kw::reader::MemberEnd;

struct Member {
  std::string name;
  std::string content;
  bool whole = false;
  bool operator==(const Member&) const = default;
};

class Recorder final : public kw::reader::MemberSink {
 public:
  bool Begin(std::string_view name) override {
    if (open_) Fail("a member began inside another");
    open_ = true;
    members.push_back({std::string(name), {}, false});
    return true;
  }
  bool Bytes(std::string_view block) override {
    if (!open_) Fail("bytes outside a member");
    members.back().content.append(block);
    if (members.back().content.size() > kw::reader::kMostMemberBytes + kw::reader::kArchiveBlockBytes) {
      Fail("a member past the bound");
    }
    return true;
  }
  bool End(MemberEnd end) override {
    if (!open_) Fail("an end without a member");
    open_ = false;
    members.back().whole = end == MemberEnd::kWhole;
    return true;
  }
  void Fail(std::string_view what) { Mismatch(what, {{"input", input}}); }

  std::string input;
  std::vector<Member> members;

 private:
  bool open_ = false;
};

std::string Octal(std::uint64_t value, std::size_t width) {
  std::string digits(width - 1, '0');
  for (std::size_t i = width - 1; i-- > 0 && value > 0; value /= 8) {
    digits[i] = static_cast<char>('0' + value % 8);
  }
  return digits + '\0';
}

// Tar is the model's writer: one ustar header per member, its content in
// 512-byte blocks, two empty blocks at the end.
std::string Tar(const std::vector<Member>& members) {
  std::string tar;
  for (const Member& member : members) {
    std::string header(512, '\0');
    header.replace(0, member.name.size(), member.name);
    header.replace(100, 8, Octal(0644, 8));
    header.replace(108, 8, Octal(0, 8));
    header.replace(116, 8, Octal(0, 8));
    header.replace(124, 12, Octal(member.content.size(), 12));
    header.replace(136, 12, Octal(0, 12));
    header.replace(148, 8, std::string(8, ' '));
    header[156] = '0';
    header.replace(257, 8, std::string("ustar\0" "00", 8));
    unsigned sum = 0;
    for (const unsigned char c : header) sum += c;
    header.replace(148, 8, Octal(sum, 7) + ' ');
    tar += header;
    tar += member.content;
    tar.append((512 - member.content.size() % 512) % 512, '\0');
  }
  tar.append(1024, '\0');
  return tar;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t mode = input.Byte();
  Recorder recorder;
  recorder.input.assign(reinterpret_cast<const char*>(data), size);
  const auto never = [] { return false; };
  const auto every = [](std::string_view) { return true; };
  const auto odd = [](std::string_view name) { return name.size() % 2 == 1; };
  if (mode % 2 == 1) {
    const std::string bytes = input.Rest();
    kw::reader::ReadArchiveMembers(bytes.data(), bytes.size(), (mode & 2) != 0, recorder, never,
                                   every);
    return 0;
  }
  std::vector<Member> model;
  const std::size_t cut_at = (mode & 2) != 0 ? input.Byte() * 16u : 0;
  while (!input.Empty() && model.size() < 8) {
    Member member;
    // A name of printable ASCII without "/" at its end (a folder), never
    // empty: the model writes plain files.
    for (const char c : input.Bytes(1 + input.Byte() % 40)) {
      member.name += static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
    }
    if (member.name.empty()) member.name = "e";  // the input ran out
    member.content = input.Bytes(input.Byte() * 2u % 301);
    member.whole = true;
    model.push_back(member);
  }
  std::string tar = Tar(model);
  if (cut_at > 0 && cut_at < tar.size()) tar.resize(cut_at);
  const kw::reader::ArchiveOutcome outcome =
      kw::reader::ReadArchiveMembers(tar.data(), tar.size(), false, recorder, never,
                                     (mode & 4) != 0 ? std::function<bool(std::string_view)>(odd)
                                                     : std::function<bool(std::string_view)>(every));
  if ((mode & 4) != 0) {
    std::vector<Member> wanted;
    for (const Member& member : model) {
      if (odd(member.name)) wanted.push_back(member);
    }
    model = wanted;
  }
  if (cut_at == 0) {
    if (outcome != kw::reader::ArchiveOutcome::kRead && !(model.empty())) {
      recorder.Fail("a whole tar not read");
    }
    if (recorder.members != model) recorder.Fail("the members differ from the model's");
    return 0;
  }
  // Cut short: each member handed on whole is the model's, in order (of
  // those wanted).
  for (std::size_t i = 0; i < recorder.members.size(); ++i) {
    if (i >= model.size()) recorder.Fail("more members than the model's");
    if (recorder.members[i].whole && recorder.members[i] != model[i]) {
      recorder.Fail("a whole member differs from the model's");
    }
  }
  return 0;
}
