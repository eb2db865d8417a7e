#include "platform/reader_exchange.h"

#include <string>

namespace kw::platform {

ReaderResult ReaderExchange::Read(reader::Kind kind, const std::vector<std::string_view>& pieces,
                                  std::uint32_t cpu_seconds, const LineCallback& on_line,
                                  StopFlags stop) {
  if (!Started()) return ReaderResult::kGone;
  reader::RequestHeader header{};
  for (std::size_t i = 0; i < sizeof header.magic; ++i) header.magic[i] = reader::kRequestMagic[i];
  header.kind = kind;
  header.cpu_seconds = cpu_seconds;
  header.size = 0;
  for (std::string_view piece : pieces) header.size += piece.size();
  Handing(cpu_seconds);
  ReaderResult sent = Send(reinterpret_cast<const char*>(&header), sizeof header, stop);
  for (std::size_t i = 0; i < pieces.size() && sent == ReaderResult::kRead; ++i) {
    sent = Send(pieces[i].data(), pieces[i].size(), stop);
  }
  if (sent == ReaderResult::kGone) return ReaderResult::kNotTaken;
  if (sent != ReaderResult::kRead) return sent;

  bool cancelled = false;
  std::string line;
  for (;;) {
    reader::RecordHeader record{};
    const ReaderResult got = Receive(reinterpret_cast<char*>(&record), sizeof record, stop);
    if (got != ReaderResult::kRead) return got;
    if (record.size > reader::kMostRecordBytes) return Lost();
    line.resize(record.size);
    const ReaderResult text = Receive(line.data(), line.size(), stop);
    if (text != ReaderResult::kRead) return text;
    switch (record.type) {
      case reader::RecordType::kLine:
        if (!cancelled && !on_line(record.place, line)) {
          cancelled = true;
          if (SendCancel() != ReaderResult::kRead) return Lost();
        }
        break;
      case reader::RecordType::kEnd:
      case reader::RecordType::kUnreadable:
        if (record.place == reader::kReaderEnds) End();
        return record.type == reader::RecordType::kEnd || cancelled ? ReaderResult::kRead
                                                                    : ReaderResult::kUnreadable;
      default:
        return Lost();
    }
  }
}

}  // namespace kw::platform
