// Column-aligned text tables. Widths are measured in code points after
// Decolorize; the header prints once; every cell is followed by three blanks.
#ifndef KX_TERMINAL_TABLE_H_
#define KX_TERMINAL_TABLE_H_

#include <memory>
#include <string>
#include <vector>

#include "terminal/streams.h"

namespace kx {

class Table {
 public:
  virtual ~Table() = default;
  virtual void Add(std::vector<std::string> row) = 0;
  virtual void Print() = 0;
};

// Header cells coloured with HeaderColor, the first cell of each row with
// TableContentHeaderColor; every column but the last is filled to its width;
// each line goes to `out` in one write. A row may have fewer cells than there
// are headers; cells past the last header print unpadded.
std::unique_ptr<Table> NewPrintableTable(Writer& out, std::vector<std::string> headers);

}  // namespace kx

#endif  // KX_TERMINAL_TABLE_H_
