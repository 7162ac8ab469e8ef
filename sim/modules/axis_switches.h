// The switches along a simulated axis: a negative and a positive limit switch and a home
// switch, placed at positions of travel (AxisSource: counts from where the axis stood when the
// segment was built) and moved over the control channel. A limit switch is active from its
// position outwards; the home switch is a cam of `homeWidth` counts centred on its position. An
// absent switch is never active.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvx::sim {

enum class SwitchKind : uint8_t { kNegativeLimit, kPositiveLimit, kHome };

// A switch changing as the axis passes `at`.
struct SwitchEdge {
  SwitchKind kind = SwitchKind::kHome;
  bool on = false;
  double at = 0;
};

struct AxisSwitches {
  std::optional<double> negativeLimit;
  std::optional<double> positiveLimit;
  std::optional<double> home;
  double homeWidth = 1000;

  bool negativeActive(double travel) const { return negativeLimit && travel <= *negativeLimit; }
  bool positiveActive(double travel) const { return positiveLimit && travel >= *positiveLimit; }
  bool homeActive(double travel) const;
  bool active(SwitchKind kind, double travel) const;

  // The edges passed moving from `from` to `to`, in the order the axis meets them (at most 4).
  struct Edges {
    std::array<SwitchEdge, 4> edge{};
    size_t count = 0;
  };
  Edges edgesBetween(double from, double to) const;
};

}  // namespace orvx::sim
