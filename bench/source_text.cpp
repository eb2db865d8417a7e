#include "bench/source_text.h"

#include <iterator>

namespace kw::bench {

namespace {

const char* const kWords[] = {
    "int",       "return",   "if",       "else",   "for",    "while",  "struct",   "const",
    "static",    "void",     "char",     "size_t", "buffer", "length", "count",    "index",
    "node",      "list",     "value",    "result", "error",  "status", "config",   "device",
    "handle",    "offset",   "table",    "entry",  "next",   "prev",   "data",     "flags",
    "lock",      "unlock",   "read",     "write",  "open",   "close",  "init",     "free",
    "alloc",     "copy",     "parse",    "token",  "string", "number", "true",     "false",
    "NULL",      "uint32_t", "uint64_t", "mutex",  "queue",  "state",  "update",   "check",
    "PAGE_SIZE", "EINVAL",   "ENOMEM",   "printk", "memcpy", "sizeof", "unsigned", "long",
};
const char* const kExtensions[] = {".c",  ".h",  ".c",  ".h",   ".cpp",
                                   ".py", ".rs", ".md", ".txt", ".S"};

}  // namespace

std::string MakeSourceText(Random& random, std::size_t size) {
  std::string pool;
  pool.reserve(size + 256);
  int depth = 0;
  while (pool.size() < size) {
    const std::uint64_t kind = random.Below(10);
    if (kind == 0 && depth < 4) {
      pool.append(static_cast<std::size_t>(depth) * 4, ' ');
      pool.append(kWords[random.Below(std::size(kWords))]).append(" ");
      pool.append(kWords[random.Below(std::size(kWords))]).append("(void) {\n");
      ++depth;
      continue;
    }
    if (kind == 1 && depth > 0) {
      --depth;
      pool.append(static_cast<std::size_t>(depth) * 4, ' ').append("}\n");
      continue;
    }
    if (kind == 2) {
      pool.append("/* ");
      for (std::uint64_t i = random.Between(3, 12); i > 0; --i) {
        pool.append(kWords[random.Below(std::size(kWords))]).append(" ");
      }
      pool.append("*/\n");
      continue;
    }
    pool.append(static_cast<std::size_t>(depth) * 4 + 4, ' ');
    for (std::uint64_t i = random.Between(2, 9); i > 0; --i) {
      pool.append(kWords[random.Below(std::size(kWords))]);
      const std::uint64_t glue = random.Below(8);
      pool.append(glue == 0 ? "_" : glue == 1 ? "->" : glue == 2 ? " = " : glue == 3 ? ", " : " ");
      if (random.Below(6) == 0) pool.append(std::to_string(random.Below(4096)));
    }
    pool.append(";\n");
  }
  return pool;
}

const char* Word(Random& random) { return kWords[random.Below(std::size(kWords))]; }
const char* FileExtension(Random& random) {
  return kExtensions[random.Below(std::size(kExtensions))];
}

}  // namespace kw::bench
