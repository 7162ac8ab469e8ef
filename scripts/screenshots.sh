#!/usr/bin/env bash
# Takes a screenshot of every window of PelmoUtility and of the service tools (ORVXEditor,
# ORVXFWUpdater) into docs/screenshots: the windows run against orvx-sim on a veth pair of their
# own (the master's end in a network namespace), in Xvfb with a window manager so that the
# captions are drawn. Needs root.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"

"$REPO/scripts/setup.sh"
scripts/build.sh build >/dev/null
mkdir -p docs/screenshots
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  QT_QPA_PLATFORM=xcb build/tests/gui/utility_screenshots docs/screenshots &&
    QT_QPA_PLATFORM=xcb build/tests/gui/tools_screenshots docs/screenshots
  status=$?
  kill "$wm"
  exit "$status"'
