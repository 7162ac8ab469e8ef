// graph (the segment's topology as Graphviz dot, drawn as PNG by dot) and capture (the
// library's frames as a pcap file).
#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace orvx::cli {
namespace {

// activePorts uses bits 0 to 3, one bit per port.
constexpr int kPortCount = 4;

// A dot string: quotes and backslashes escaped, line breaks as dot's \n.
std::string quoted(const std::string& text) {
  // For example, the text say "hi" becomes "say \"hi\"". A newline becomes the two characters
  // backslash and n, which dot draws as a line break.
  std::string result = "\"";
  for (char c : text) {
    if (c == '\n') {
      result += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result + '"';
}

std::string nodeId(int32_t device) {
  // A negative parent means the device hangs directly off the master, so its edge starts at the
  // master node.
  return device < 0 ? "master" : "d" + std::to_string(device);
}

std::string portList(uint8_t activePorts) {
  std::string ports;
  for (int port = 0; port < kPortCount; ++port) {
    // For example, activePorts 0b1011 gives "0,1,3". No set bit gives "none".
    if (activePorts & (1u << port)) ports += (ports.empty() ? "" : ",") + std::to_string(port);
  }
  return ports.empty() ? "none" : ports;
}

// Writes the master node first, then one box per device (dashed if its link is lost), then one
// edge per device from its parent, so every node exists before edges refer to it.
std::string dotText(const std::string& adapter, const std::vector<GraphNode>& nodes) {
  std::ostringstream dot;
  dot << "digraph segment {\n  rankdir=LR;\n  node [shape=box, fontname=\"Helvetica\"];\n"
      << "  edge [fontname=\"Helvetica\", fontsize=10];\n"
      << "  master [shape=ellipse, label=" << quoted("master\n" + adapter) << "];\n";
  for (const GraphNode& node : nodes) {
    const std::string label = std::to_string(node.device) + ": " + node.name + "\nports " +
                              portList(node.link.activePorts) + (node.link.lost ? " (lost)" : "");
    dot << "  " << nodeId(static_cast<int32_t>(node.device)) << " [label=" << quoted(label)
        << (node.link.lost ? ", style=dashed" : "") << "];\n";
  }
  for (const GraphNode& node : nodes) {
    dot << "  " << nodeId(node.link.parent) << " -> " << nodeId(static_cast<int32_t>(node.device))
        << " [";
    // The port label at the tail is added only when the parent is a device. int{} makes a
    // character-sized port print as a digit instead of a character.
    if (node.link.parent >= 0) dot << "taillabel=\"" << int{node.link.parentPort} << "\", ";
    dot << "headlabel=\"" << int{node.link.entryPort} << "\"];\n";
  }
  dot << "}\n";
  return dot.str();
}

// Runs Graphviz's dot on `text` to draw `file` as PNG. Returns "" or why it failed.
std::string drawPng(const std::string& text, const std::string& file) {
  int input[2];
  if (pipe(input) != 0) return std::strerror(errno);
  const pid_t child = fork();
  if (child < 0) return std::strerror(errno);
  if (child == 0) {
    // The child reads dot's input from the pipe. Both original ends are closed so dot sees end of
    // input once the parent closes the write end.
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    close(input[1]);
    execlp("dot", "dot", "-Tpng", "-o", file.c_str(), static_cast<char*>(nullptr));
    // 127 tells the parent that exec failed. _exit skips the exit handlers and stream flushing
    // that the child copied from the parent.
    _exit(127);
  }
  close(input[0]);
  // Loops over partial writes and stops on the first error, so dot may get incomplete text and
  // then fail to draw.
  for (size_t done = 0; done < text.size();) {
    const ssize_t written = write(input[1], text.data() + done, text.size() - done);
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  // Closing the write end gives dot end of input; the wait below would not return without it.
  close(input[1]);
  int status = 0;
  waitpid(child, &status, 0);
  // Exit status 127 is taken to mean dot could not be run.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return "Graphviz's dot is not installed (apt-get install graphviz); 'orvx graph' without "
           "--output prints the dot text";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "dot failed to draw " + file;
  return {};
}

// Frames in a pcap file: the records after the 24-byte header, each with a 16-byte header.
size_t pcapRecords(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // Skips the 24-byte file header. In each 16-byte record header, the third word is the captured
  // length that the seek skips over.
  in.seekg(24);
  size_t records = 0;
  uint32_t header[4];
  while (in.read(reinterpret_cast<char*>(header), sizeof header)) {
    in.seekg(header[2], std::ios::cur);
    if (in) ++records;
  }
  // A file that cannot be opened reads nothing and gives 0.
  return records;
}

}  // namespace

bool Tool::gatherTopology(std::vector<GraphNode>& nodes) {
  for (int32_t d = 0; d < session_.deviceCount; ++d) {
    GraphNode node;
    node.device = static_cast<uint32_t>(d);
    node.name = deviceName(node.device);
    // Stops at the first device whose link cannot be read. The caller then fails and discards the
    // nodes gathered so far.
    if (!check("ORVXS_GetDeviceLink", lib_->getDeviceLink(node.device, &node.link))) return false;
    nodes.push_back(node);
  }
  return true;
}

int Tool::graph(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  std::vector<GraphNode> nodes;
  if (!gatherTopology(nodes)) return kExitFailure;
  const std::string dot = dotText(session_.description, nodes);
  // A name ending in .png is drawn through dot, any other non-empty name gets the dot text, and an
  // empty name sends the text to standard output.
  if (inv.outputFile.ends_with(".png")) {
    if (std::string error = drawPng(dot, inv.outputFile); !error.empty()) {
      err_ << "orvx: " << error << '\n';
      return kExitFailure;
    }
  } else if (!inv.outputFile.empty()) {
    std::ofstream file(inv.outputFile);
    if (!(file << dot)) {
      err_ << "orvx: cannot write " << inv.outputFile << '\n';
      return kExitFailure;
    }
  }
  if (inv.json) {
    Json json;
    json.beginObject().key("devices").beginArray();
    for (const GraphNode& node : nodes) {
      json.beginObject().field("position", node.device).field("name", node.name);
      json.field("parent", node.link.parent).field("parentPort", node.link.parentPort);
      json.field("entryPort", node.link.entryPort).field("activePorts", node.link.activePorts);
      json.field("lost", node.link.lost).endObject();
    }
    out_ << json.endArray().field("dot", dot).endObject().text() << '\n';
  } else if (inv.outputFile.empty()) {
    out_ << dot;
  }
  return kExitOk;
}

int Tool::capture(const Invocation& inv) {
  if (!loadLibrary()) return kExitFailure;
  // The capture file is set before the segment opens, so frames from opening are recorded. It is
  // cleared only after closeSession, so frames from closing are recorded too.
  const int16_t opened = lib_->setCaptureFile(inv.outputFile.c_str());
  // ORVX_InvalidArgument is reported as a file that cannot be created; any other nonzero code goes
  // through check.
  if (opened == ORVX_InvalidArgument) {
    err_ << "orvx: cannot create " << inv.outputFile << '\n';
    return kExitFailure;
  }
  if (!check("ORVXS_SetCaptureFile", opened)) return kExitFailure;
  int status = openSegment(inv);
  if (status == kExitOk) {
    if (startCyclic(inv)) {
      // inv.seconds is converted to milliseconds for waitMs.
      waitMs(inv.seconds * 1000);
    } else {
      status = kExitFailure;
    }
  }
  closeSession();
  lib_->setCaptureFile(nullptr);
  // Frames are counted even after a failed open or start, and the report is printed before the
  // saved status is returned.
  const size_t frames = pcapRecords(inv.outputFile);
  if (inv.json) {
    Json json;
    json.beginObject().field("file", inv.outputFile).field("frames", frames);
    out_ << json.field("seconds", inv.seconds).endObject().text() << '\n';
  } else {
    out_ << inv.outputFile << ": " << frames << " frames\n";
  }
  return status;
}

}  // namespace orvx::cli
