// matcher.h: a Query compiled once per search into what decides a hit.
//
// CompileQuery turns a Query (query.h) into a Matcher, the one place where
// the search's rules of a hit live: whether any text can hold one
// (CanMatch), the search of a UTF-8 line for it (FindInLine), the vector
// block search of a file's own bytes (FindInBlock, block_search.h) and the
// keyword as each encoding stores it (Form, encodings/form_matcher.h).
// The verdict's scanners, the matching lines' readers and every engine ask
// it, and nothing else: none of them looks at the keyword itself. The text's
// line rules (LF, CR, CR LF, the 0x1A end) are line_rules.h's; a hit never
// spans a line end, so a keyword that holds one is never found, and neither
// is the empty keyword.
//
// Threads: a Matcher is immutable once compiled. A search compiles its
// query once and hands the same Matcher (through std::shared_ptr, so that
// each scanner and reader keeps it alive) to every thread, engine and
// reader; any number of threads may use it at once without a lock.
//
// Errors: CompileQuery throws only std::bad_alloc. A keyword that cannot
// match, or that the query's encoding cannot store, compiles to a matcher
// whose CanMatch is false: such a search reads no file.
//
//   std::shared_ptr<const kw::Matcher> matcher = kw::CompileQuery({"合同"});
//   matcher->FindInLine("编号 合同 A-17");     // 7
//   kw::KeywordScanner scanner(matcher);       // the verdict, block by block
//
// A new way of matching (case, full-width forms, simplified and traditional
// characters, whole words, a pattern, several keywords) is a new Matcher
// and its choice in the Query, and nothing else changes: the scanners, the
// readers, the engines and the window reach it through this interface.
//
//   class CaseFoldingMatcher final : public kw::Matcher {
//    public:
//     explicit CaseFoldingMatcher(const kw::Query& query);
//     bool CanMatch() const override;                 // as the literal's
//     std::size_t MostHitBytes() const override;      // the keyword's length
//     std::size_t FindInLine(std::string_view text) const override;        // folded
//     BlockStop FindInBlock(const char* data, std::size_t size) const override;  // folded, or 0x1A
//     const encodings::EncodedForm* Form(encodings::FormKind) const override { return nullptr; }
//     ...
//   };
//   // and its one line in CompileQuery:
//   //   if (query.ignore_case) return std::make_shared<CaseFoldingMatcher>(query);
//
// (search/tests/matcher_test.cpp runs such a matcher through the search, on
// every number of jobs, and through the reader of its lines.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/results_log.h"
#include "search/content/encodings/form_matcher.h"
#include "search/query/block_search.h"
#include "search/query/query.h"

namespace kw {

// HitSpan is where a hit stands in a line's text: bytes [begin, end), as
// the results log marks them (results_log.h).
using HitSpan = TextSpan;

class Matcher {
 public:
  virtual ~Matcher() = default;
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // GetQuery is the query this matcher was compiled from.
  const Query& GetQuery() const { return query_; }

  // CanMatch is false when no text holds a hit (the empty keyword, one
  // that holds a line end, one the query's encoding cannot store): no file
  // need be read at all.
  virtual bool CanMatch() const = 0;

  // MostHitBytes is the most bytes of UTF-8 text that a hit covers (0 when
  // nothing can match). A reader fed a line in pieces keeps the last
  // MostHitBytes() - 1 bytes of each piece, where a hit may begin.
  virtual std::size_t MostHitBytes() const = 0;

  // FindInLine is where the first hit starts in `text`, a line's UTF-8
  // text or a part of one (no line end in it), or npos.
  virtual std::size_t FindInLine(std::string_view text) const = 0;

  // FindInBlock looks in a block of a file's own bytes, many lines at
  // once, for the first hit or the first 0x1A byte, whichever comes first
  // (a hit holds no 0x1A, so a hit found before it stands on a line). Only
  // hits that lie wholly inside the block count.
  virtual BlockStop FindInBlock(const char* data, std::size_t size) const = 0;

  // ContextBytes is how many bytes on either side of a hit decide whether
  // it counts (whole words look at the characters beside it); 0 where a
  // hit's own bytes decide. MostHitBytes() counts them on both sides.
  virtual std::size_t ContextBytes() const { return 0; }

  // TextEdges tells a search of a part of a text whether that part starts
  // the text (else what stood before it is gone) and ends it (else more
  // follows, and a hit whose end needs what follows is left undecided).
  struct TextEdges {
    bool starts = true;
    bool ends = true;
  };

  // FindInBlockPart is FindInBlock for a block that is a part of a stream: where the block
  // does not start the text, a hit in its first ContextBytes() bytes has
  // been decided before and is not found again; where it does not end it,
  // a hit the block's end leaves undecided is not found yet.
  virtual BlockStop FindInBlockPart(const char* data, std::size_t size, TextEdges /*edges*/) const {
    return FindInBlock(data, size);
  }

  // FindInLinePart is FindInLine for a part of a line, in the same way: the first hit that
  // starts at or after `from` (text[0, from) is only what stands before).
  virtual std::size_t FindInLinePart(std::string_view text, std::size_t from,
                                     TextEdges /*edges*/) const {
    const std::size_t found = FindInLine(text.substr(from));
    return found == std::string_view::npos ? found : from + found;
  }

  // HitsInLine appends to *hits every hit in `text`, a line's UTF-8 text or
  // a part of one under `edges` as FindInLinePart takes them, that starts at
  // or after `from`: in order, none overlapping (each next one is looked for
  // from the end of the one before), each with its end. Its first is
  // FindInLinePart's hit. What a window marks on a shown line comes from
  // here, so that it marks what the search found. This default takes each
  // hit to cover MostHitBytes() bytes, right for a matcher whose hits all
  // have one length; a matcher whose hits vary says where each ends.
  virtual void HitsInLine(std::string_view text, std::size_t from, TextEdges edges,
                          std::vector<HitSpan>* hits) const;

  // Form is the query as `kind` stores it, for the scanners of encoded
  // text, or null where this search does not look for it in that form (the
  // query's encoding does not read it, or cannot store the keyword). For the
  // literal keyword, Form(kBytes) is its UTF-8, non-null exactly when
  // CanMatch(); a way of matching that is no literal has no forms, and the
  // scanners of encoded text wait for it to bring its own.
  virtual const encodings::EncodedForm* Form(encodings::FormKind kind) const = 0;

  // EncodingStoresKeyword is false when the query names one encoding that
  // cannot store its keyword (a character Big5 lacks, a keyword that is not
  // UTF-8 at all): such a search finds nothing, and the window says so.
  // True for utf-8 and auto, which look for the keyword's own bytes.
  virtual bool EncodingStoresKeyword() const = 0;

  // MatchesReplacementCharacter: a hit may hold U+FFFD, so that a reader
  // of decoded text must not write U+FFFD for what is no character.
  virtual bool MatchesReplacementCharacter() const = 0;

  // WholeLines: a hit is decided on a whole line only (a pattern, whose
  // `$` or look-ahead needs the line's end). FindInLine then takes whole
  // lines and never a part of one; FindInBlock finds the first place of
  // what every hit must hold (a line worth trying) or the first 0x1A, and
  // where EveryLineIsCandidate() nothing narrows the lines down and each
  // must be tried; CandidateBytes is the length of what FindInBlock looks
  // for. MostHitBytes bounds nothing for such a matcher.
  virtual bool WholeLines() const { return false; }
  virtual bool EveryLineIsCandidate() const { return false; }
  virtual std::size_t CandidateBytes() const { return 0; }

  // CompileError is why the query is no search (a pattern that does not
  // compile: PCRE2's message and the offset in the pattern), or empty.
  // Such a matcher's CanMatch is false.
  virtual std::string CompileError() const { return {}; }

  // LimitedLines counts, over the whole search so far, the lines on which
  // the matching gave up at its backtracking limits (taken as no hit).
  // Any thread may read it.
  virtual std::uint64_t LimitedLines() const { return 0; }

 protected:
  explicit Matcher(Query query) : query_(std::move(query)) {}

 private:
  const Query query_;
};

// CompileQuery compiles `query`; `code` chooses the block search's vector
// code (tests and benchmarks run each one the processor has).
std::shared_ptr<const Matcher> CompileQuery(const Query& query, VectorCode code = BestVectorCode());

// LineHitFinder finds the first hit on a line handed on in pieces of any
// size, keeping of the line only the bytes where a hit may still begin.
// One reader's, for one line at a time.
//
//   kw::LineHitFinder finder(*matcher);
//   finder.Feed("合");  finder.Feed("同");    // npos, then 0
//   finder.NewLine();
//
// For a matcher of WholeLines() the hit is known only at the line's end:
// Feed keeps the whole line and answers npos, and EndLine answers.
class LineHitFinder {
 public:
  explicit LineHitFinder(const Matcher& matcher)
      : matcher_(matcher), whole_lines_(matcher.WholeLines()) {}
  // Feed takes the line's next piece and returns where, counted from the
  // line's start, its first hit begins: once, in the call that completes
  // it; npos before and after.
  std::uint64_t Feed(std::string_view piece);
  // EndLine ends the current line: where a hit waited for what follows it
  // (whole words), or where only the line's end could tell (a WholeLines()
  // matcher: a pattern), it is decided now, and its place returned (else
  // npos). The line is then forgotten.
  std::uint64_t EndLine();
  // NewLine forgets the current line.
  void NewLine();

  static constexpr std::uint64_t npos = ~std::uint64_t{0};

 private:
  std::size_t From() const;

  const Matcher& matcher_;
  bool whole_lines_;
  std::uint64_t fed_ = 0;  // bytes of the line so far
  bool found_ = false;
  std::string tail_;  // its last MostHitBytes() - 1 bytes
  std::string joint_;
};

}  // namespace kw
