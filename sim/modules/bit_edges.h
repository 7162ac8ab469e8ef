// Edges of a bit between two images of a control byte or word, as firmware reacts to them.
#pragma once

namespace orvx::sim {

template <class T>
constexpr bool risingBit(T before, T now, T bit) {
  return (before & bit) == 0 && (now & bit) != 0;
}

template <class T>
constexpr bool fallingBit(T before, T now, T bit) {
  return (before & bit) != 0 && (now & bit) == 0;
}

}  // namespace orvx::sim
