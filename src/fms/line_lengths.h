// How long a chain's lines are meant to be. An editor that trims trailing
// blanks or a hand-typed line changes the length of a few lines; the
// length most lines have is the one the catalogue was written with, even
// when the odd line is the first.
#pragma once

#include <cstddef>
#include <vector>

namespace qx::fms {

class LengthTally {
 public:
  // Lines of one length in characters, their line ends not counted.
  void add(std::size_t length, std::size_t lines = 1);
  // The length most lines have; among equally common lengths the one met
  // first. 0 before any line.
  std::size_t usual() const;
  // How many lines have the length.
  std::size_t count(std::size_t length) const;
  // How many lines were added.
  std::size_t lines() const { return lines_; }

 private:
  struct Seen {
    std::size_t length = 0, count = 0;
  };
  std::vector<Seen> seen_;  // in order of first appearance; lines have few lengths
  std::size_t lines_ = 0;
};

}  // namespace qx::fms
