// batch_scan.h: scanning many files of the walk at once.
//
// The search hands the files it wants scanned to a BatchScanner, which
// opens each one, feeds its bytes block by block to a ByteScanner and
// closes it, and hands back each finished file with its outcome. How many
// files are in flight and how the reads reach the system is the
// implementation's affair: the plain one (MakePlainBatchScanner) scans its
// files one after another with FileSystem::OpenReadIn, Read and Close; on
// Linux one batches the opens, reads and closes of many files through
// io_uring.
// Every implementation gives each file exactly the outcome the plain one
// gives it.
//
// Errors: an open that fails is kSkipped, as the search passes such a file
// over in silence, except where no handle was left (IsOutOfHandles): then
// system_error holds that error too. A read or close that fails after a
// successful open comes back as the OS's error number in system_error (a
// failed close can follow a hit: the hit still counts), unless the file
// system passes over the file's failed reads (PassesOverFailedReads): then
// the file is kSkipped. Nothing throws but the
// ByteScanner and std::bad_alloc.
//
// Threads: a BatchScanner is used by the one thread that made it. The
// FileSystem behind it must allow its file operations from several
// threads, as the search makes one BatchScanner per thread.
//
//   auto batch = file_system.NewBatchScanner(make_scanner, &stop);
//   batch->Start(&job);                 // while batch->InFlight() < Capacity()
//   std::vector<ScanJob*> done;
//   batch->WaitForSome(&done, std::chrono::milliseconds(50));
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kw::platform {

// ScanNotes is what a scanner hands on of a file beside its verdict and
// remark (the search's matching lines of a found file): the batch scanner
// carries it in ScanJob::notes without looking into it.
class ScanNotes {
 public:
  virtual ~ScanNotes() = default;
};

// ByteScanner decides, block by block, whether a file's bytes hold what
// is looked for; what is looked for, and how the bytes are read as text, is
// the search's affair (its content scanners). The caller reads into
// FillArea() (at most FillCapacity() bytes) and hands the count to
// Consume().
class ByteScanner {
 public:
  enum class Verdict {
    kFound,     // what is looked for is there: read no further
    kNoHit,     // it cannot come any more: read no further
    kNeedMore,  // no verdict yet: read the next block
  };
  virtual ~ByteScanner() = default;
  // CanMatch is false when no text can hold what is looked for; such a
  // scanner need not be fed at all.
  virtual bool CanMatch() const = 0;
  // Reset forgets the previous file. ResetFor does too, and tells the
  // scanner the name of the file that comes next, for a scanner that reads
  // some files by what their name says (an archive's); the engines call it
  // where they know the file.
  virtual void Reset() = 0;
  virtual void ResetFor(std::string_view /*name*/) { Reset(); }
  virtual char* FillArea() = 0;
  virtual std::size_t FillCapacity() const = 0;
  virtual Verdict Consume(std::size_t count) = 0;
  // Finish is the verdict at the end of the file, after the last Consume
  // that answered kNeedMore (or at once for an empty file): kFound or
  // kNoHit. A scanner that decides only once it has seen the whole file
  // answers here. A scanner that looks at its stop flags meanwhile answers
  // kNoHit once one is raised, and the file counts as abandoned.
  virtual Verdict Finish() { return Verdict::kNoHit; }
  // Remark is what the scanner has to say of the file just scanned beside
  // its verdict, known once a verdict is given: the batch scanner hands it
  // on in ScanJob::remark without looking into it (0: nothing).
  virtual std::uint32_t Remark() const { return 0; }
  // TakeNotes hands over the notes of the file just scanned (null: none),
  // known once a verdict is given; ScanJob::notes carries them.
  virtual std::shared_ptr<ScanNotes> TakeNotes() { return nullptr; }
  // ReadsOn is true while the scanner, its verdict found, reads the rest
  // of the file for its notes alone: a stop or a failed read then ends
  // that reading and not the verdict. The file is kHit; CutShort tells the
  // scanner first, with the read's error (0 for a stop), which its notes
  // then carry instead of ScanJob::system_error.
  virtual bool ReadsOn() const { return false; }
  virtual void CutShort(int /*system_error*/) {}
};

using ByteScannerFactory = std::function<std::unique_ptr<ByteScanner>()>;

// ScanJob is one file for a BatchScanner: the caller fills the first four
// fields, the scanner the outcome.
struct ScanJob {
  enum Outcome { kSkipped, kNoHit, kHit, kAbandoned };

  // The open folder that holds the file, or kInvalidHandle.
  FolderHandle folder = kInvalidHandle;
  // The file's full path, and where its name starts in it. The path ends
  // with a NUL byte (past its size), as the system takes names: it stays
  // where it is, with its folder's other paths, until the job is reported.
  std::string_view path;
  std::size_t name_offset = 0;
  // What the folder's reading learned of the entry (FolderReading::Entry).
  EntryKind kind = EntryKind::kUnknown;

  Outcome outcome = kSkipped;
  int system_error = 0;
  // What the scanner said of the file beside its verdict
  // (ByteScanner::Remark).
  std::uint32_t remark = 0;
  // What the scanner handed on of the file beside its verdict
  // (ByteScanner::TakeNotes).
  std::shared_ptr<ScanNotes> notes;

  // A job of a scanner that OpensFolders() may open a folder instead,
  // named by `folder`, `path` and `name_offset` as a file is: it comes
  // back with the folder's handle in `opened` (its owner closes it with
  // CloseFolder), or with kInvalidHandle and `system_error`.
  bool opens_folder = false;
  FolderHandle opened = kInvalidHandle;
};

class BatchScanner {
 public:
  virtual ~BatchScanner() = default;
  // Engine names the way the files reach the system: "plain" or "io_uring".
  virtual const char* Engine() const = 0;
  // Capacity is the number of files that may be in flight at once.
  virtual std::size_t Capacity() const = 0;
  // InFlight counts the jobs in flight, folders opened included;
  // FilesInFlight only the files, which Capacity() bounds.
  virtual std::size_t InFlight() const = 0;
  virtual std::size_t FilesInFlight() const { return InFlight(); }
  // Start takes a file to scan, or a folder to open; InFlight() must be
  // below Capacity(). The job must stay where it is until it comes back
  // from WaitForSome.
  virtual void Start(ScanJob* job) = 0;
  // ScansOnlyInWait says whether the files in flight are scanned only
  // inside WaitForSome, one after another, as the plain one does: more
  // than one in flight then saves the caller's bookkeeping, not time.
  virtual bool ScansOnlyInWait() const { return false; }
  // OpensFolders says whether Start takes folders to open (along with the
  // files, saving a system call per folder).
  virtual bool OpensFolders() const { return false; }
  // HasRoomForFolder says whether a folder's open started now would go to
  // the system at once, beside the files in flight.
  virtual bool HasRoomForFolder() const { return false; }
  // WaitForSome appends finished jobs to *done: at least one if any is in
  // flight, unless `patience` runs out first.
  virtual void WaitForSome(std::vector<ScanJob*>* done, std::chrono::milliseconds patience) = 0;
  // CloseFolder closes an open folder's handle (FolderReading::folder) that
  // no job in flight needs, at once or along with the next wait: a batched
  // engine saves a system call per folder. At most kMostHeldFolderCloses
  // handles stay open until that wait.
  virtual void CloseFolder(FolderHandle folder) = 0;
};

inline constexpr int kMostHeldFolderCloses = 8;

// kFilesInFlight is how many files a batch scanner takes at once, the same
// for both engines: the batched one keeps that many in its ring (more
// costs cache footprint: each has a buffer), the plain one takes that many
// under the walk's lock at once (past a handful the lock is no longer what
// threads wait for).
inline constexpr std::size_t kFilesInFlight = 16;

// kBlockBytes is the block in which files are read and scanned: the kernel
// copies each into a buffer that stays in the processor's cache until it is
// scanned (256 KiB blocks made a cached search a fifth slower).
inline constexpr std::size_t kBlockBytes = 64 * 1024;

// ScanOpenFile reads the open file `file` through `scanner` from where its
// position stands (`already_read` bytes in) and closes it. `known_size` is
// the file's size as the system gave it at the open (or kUnknownFileSize):
// a short read that reaches it is the end of the file. A scan given `stop`
// gives up between two blocks once it is raised (kAbandoned).
void ScanOpenFile(FileSystem& file_system, FileHandle file, std::uint64_t known_size,
                  std::uint64_t already_read, ByteScanner& scanner, StopFlags stop, ScanJob* job);

// ScanOneFile opens the job's file with FileSystem::OpenReadIn and scans it
// whole: the plain way of scanning one file. The path is spelled out for
// the file system in `path_room` where given: a caller that scans many
// files keeps one, and its memory is used again.
void ScanOneFile(FileSystem& file_system, ByteScanner& scanner, StopFlags stop, ScanJob* job,
                 std::string* path_room = nullptr);
// ScanOneFileAt is ScanOneFile for a caller that holds the job's path as
// a string of its own, `path`.
void ScanOneFileAt(FileSystem& file_system, const std::string& path, ByteScanner& scanner,
                   StopFlags stop, ScanJob* job);

// SettleAtEnd gives the job the outcome of `verdict`, what the scanner's
// Finish answered, and the scanner's remark and notes:
// kNoHit after a stop is kAbandoned, as a scanner that decides at the end of
// a file may have given up.
void SettleAtEnd(ByteScanner::Verdict verdict, ByteScanner& scanner, StopFlags stop,
                 ScanJob* job);
// SettleFound gives the job kHit and the scanner's remark and notes.
void SettleFound(ByteScanner& scanner, ScanJob* job);

// MakePlainBatchScanner takes up to 16 files and scans them one at a time,
// on the calling thread, inside WaitForSome.
std::unique_ptr<BatchScanner> MakePlainBatchScanner(FileSystem& file_system,
                                                    std::unique_ptr<ByteScanner> scanner,
                                                    StopFlags stop);

// ScanEngine is the engine the environment asks for: KWSEARCH_ENGINE=plain
// keeps to the plain scan, KWSEARCH_ENGINE=io_uring (or "uring") wants the
// batched one where the system offers it; unset or anything else lets the
// file system choose (the batched one where it can). For tests and
// measurements; read once.
enum class ScanEngine { kAuto, kPlain, kBatched };
ScanEngine ChosenScanEngine();

}  // namespace kw::platform
