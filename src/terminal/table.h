// Column-aligned text tables. Widths are measured in code points after
// Decolorize; the header prints once; every cell is followed by three blanks.
#ifndef KX_TERMINAL_TABLE_H_
#define KX_TERMINAL_TABLE_H_

#include <string>
#include <vector>

namespace kx {

class Table {
 public:
  virtual ~Table() = default;
  virtual void Add(std::vector<std::string> row) = 0;
  virtual void Print() = 0;
};

}  // namespace kx

#endif  // KX_TERMINAL_TABLE_H_
