/*
 * Tells which of an axis's limit and home switches are active at a given travel. It also lists the
 * switch edges crossed while moving between two travels, ordered as they are met. The limit states
 * come from negativeActive and positiveActive. The home cam is active within half its width on
 * either side of its position.
 */
#include "sim/modules/axis_switches.h"

#include <cmath>
#include <utility>

namespace orvx::sim {

bool AxisSwitches::homeActive(double travel) const {
  // With home at 10 and homeWidth 4, travels from 8 to 12 count as on, both ends included.
  return home && std::fabs(travel - *home) <= homeWidth / 2;
}

bool AxisSwitches::active(SwitchKind kind, double travel) const {
  switch (kind) {
    case SwitchKind::kNegativeLimit:
      return negativeActive(travel);
    case SwitchKind::kPositiveLimit:
      return positiveActive(travel);
    case SwitchKind::kHome:
      return homeActive(travel);
  }
  return false;
}

// A limit switch changes where the axis passes its position; the home cam has two boundaries,
// and a fast step may pass the whole cam.
AxisSwitches::Edges AxisSwitches::edgesBetween(double from, double to) const {
  Edges edges;
  const auto add = [&edges](SwitchKind kind, bool on, double at) {
    edges.edge[edges.count++] = {kind, on, at};
  };
  if (negativeActive(from) != negativeActive(to)) {
    // A limit edge is reported at the limit position itself, not at the travel where the step
    // ended.
    add(SwitchKind::kNegativeLimit, negativeActive(to), *negativeLimit);
  }
  if (positiveActive(from) != positiveActive(to)) {
    add(SwitchKind::kPositiveLimit, positiveActive(to), *positiveLimit);
  }
  const bool up = to > from;
  if (home) {
    const double first = up ? *home - homeWidth / 2 : *home + homeWidth / 2;
    const double second = up ? *home + homeWidth / 2 : *home - homeWidth / 2;
    const bool wasOn = homeActive(from);
    const bool isOn = homeActive(to);
    // This covers both ends being off while the cam lies wholly between them. With home 10, width
    // 4 and a move from 0 to 20, first is 8 and second is 12, and both products, 64 and 80, are
    // positive.
    const bool through =
        !wasOn && !isOn && (first - from) * (to - second) > 0 && (second - first) * (to - from) > 0;
    if (isOn && !wasOn) add(SwitchKind::kHome, true, first);
    if (wasOn && !isOn) add(SwitchKind::kHome, false, second);
    if (through) {
      add(SwitchKind::kHome, true, first);
      add(SwitchKind::kHome, false, second);
    }
  }
  // In the order met (at most four, an insertion sort).
  for (size_t i = 1; i < edges.count; ++i) {
    // Edges sort ascending by position when moving up and descending when moving down.
    for (size_t j = i; j > 0 && (up ? edges.edge[j].at < edges.edge[j - 1].at
                                    : edges.edge[j].at > edges.edge[j - 1].at);
         --j) {
      std::swap(edges.edge[j], edges.edge[j - 1]);
    }
  }
  return edges;
}

}  // namespace orvx::sim
