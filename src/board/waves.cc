#include "board/waves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/clock.h"
#include "board/shown.h"

namespace basz80::board {

namespace {

std::vector<std::uint8_t> input_ports(const WaveSource& source) {
  std::vector<std::uint8_t> ports;
  for (int p = 0; p < 256; ++p) {
    const auto port = static_cast<std::uint8_t>(p);
    if (source.outputs.was_read(port) || source.inputs.is_set(port)) ports.push_back(port);
  }
  return ports;
}

// Output ports in order, each with the bits that took both values.
struct OutputPort {
  std::uint8_t port = 0;
  std::uint8_t changing_bits = 0;
};

std::vector<OutputPort> output_ports(const WaveSource& source) {
  std::array<int, 256> first;
  first.fill(-1);
  std::array<std::uint8_t, 256> changing{};
  for (const PortEvent& e : source.outputs.changes()) {
    if (first[e.port] < 0) {
      first[e.port] = e.value;
    } else {
      changing[e.port] |= static_cast<std::uint8_t>(e.value ^ first[e.port]);
    }
  }
  std::vector<OutputPort> ports;
  for (int p = 0; p < 256; ++p)
    if (first[p] >= 0) ports.push_back({static_cast<std::uint8_t>(p), changing[p]});
  return ports;
}

std::string binary(std::uint8_t value) {
  std::string out = "b";
  for (int bit = 7; bit >= 0; --bit) out += ((value >> bit) & 1U) != 0 ? '1' : '0';
  return out;
}

// VCD identifiers: printable characters from '!' on, in base 94.
std::string vcd_id(int index) {
  std::string id;
  do {
    id += static_cast<char>('!' + index % 94);
    index /= 94;
  } while (index > 0);
  return id;
}

struct Change {
  std::uint64_t tstate;
  int signal;  // index of the 8-bit signal
  std::uint8_t value;
};

}  // namespace

std::string vcd_text(const WaveSource& source) {
  const std::vector<OutputPort> outputs = output_ports(source);
  const std::vector<std::uint8_t> inputs = input_ports(source);
  std::string out = "$version basz80 $end\n$timescale 1 ns $end\n$scope module scheda $end\n";
  // Signal ids: each output port's byte, then its eight bits; then each input port.
  std::array<int, 256> output_id;
  int next = 0;
  for (const OutputPort& p : outputs) {
    const std::string name = "uscita_" + std::to_string(p.port);
    output_id[p.port] = next;
    out += "$var wire 8 " + vcd_id(next++) + " " + name + " [7:0] $end\n";
    for (int bit = 0; bit < 8; ++bit)
      out += "$var wire 1 " + vcd_id(next++) + " " + name + "_bit" + std::to_string(bit) + " $end\n";
  }
  std::array<int, 256> input_id;
  for (std::uint8_t port : inputs) {
    input_id[port] = next;
    out += "$var wire 8 " + vcd_id(next++) + " ingresso_" + std::to_string(port) + " [7:0] $end\n";
  }
  out += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (const OutputPort& p : outputs) {
    out += "bxxxxxxxx " + vcd_id(output_id[p.port]) + "\n";
    for (int bit = 0; bit < 8; ++bit) out += "x" + vcd_id(output_id[p.port] + 1 + bit) + "\n";
  }
  for (std::uint8_t port : inputs)
    out += binary(source.inputs.initial(port)) + " " + vcd_id(input_id[port]) + "\n";
  out += "$end\n";

  std::vector<Change> changes;
  for (const PortEvent& e : source.outputs.changes())
    if (e.tstate <= source.end_tstate) changes.push_back({e.tstate, output_id[e.port], e.value});
  for (std::uint8_t port : inputs)
    for (const InputPorts::Step& step : source.inputs.steps(port))
      if (step.tstate <= source.end_tstate) changes.push_back({step.tstate, input_id[port], step.value});
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.tstate < b.tstate; });
  // The bits last written, per 8-bit signal; -1 while unknown.
  std::vector<int> last(static_cast<std::size_t>(next), -1);
  std::vector<bool> is_output(static_cast<std::size_t>(next), false);
  for (const OutputPort& p : outputs) is_output[static_cast<std::size_t>(output_id[p.port])] = true;
  std::uint64_t time = 0;
  for (const Change& c : changes) {
    const std::uint64_t ns = time_of(c.tstate, source.clock_hz, kNanosecondsPerSecond);
    if (ns != time) {
      out += "#" + std::to_string(ns) + "\n";
      time = ns;
    }
    out += binary(c.value) + " " + vcd_id(c.signal) + "\n";
    const auto index = static_cast<std::size_t>(c.signal);
    if (is_output[index]) {
      for (int bit = 0; bit < 8; ++bit) {
        const int now = (c.value >> bit) & 1;
        if (last[index] < 0 || ((last[index] >> bit) & 1) != now)
          out += std::string(1, static_cast<char>('0' + now)) + vcd_id(c.signal + 1 + bit) + "\n";
      }
    }
    last[index] = c.value;
  }
  const std::uint64_t end = time_of(source.end_tstate, source.clock_hz, kNanosecondsPerSecond);
  if (end > time) out += "#" + std::to_string(end) + "\n";
  return out;
}

namespace {

constexpr double kLeft = 150;  // room for the row names
constexpr double kRight = 30;
constexpr double kWidth = 1100;
constexpr double kTop = 20;
constexpr double kRow = 40;
constexpr double kAxis = 50;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A tick spacing of 1, 2 or 5 times a power of ten giving at most ten ticks.
double tick_step(double total) {
  double step = std::pow(10.0, std::floor(std::log10(total / 10)));
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (total / (step * factor) <= 10) return step * factor;
  }
  return step * 10;
}

std::string tick_label(double ms, double step) {
  char text[32];
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(text, sizeof text, "%.*f", decimals, ms);
  return text;
}

}  // namespace

std::string svg_text(const WaveSource& source) {
  const std::vector<OutputPort> outputs = output_ports(source);
  const std::vector<std::uint8_t> inputs = input_ports(source);
  const std::uint64_t end = std::max<std::uint64_t>(source.end_tstate, 1);
  const double plot = kWidth - kLeft - kRight;
  auto x = [&](std::uint64_t tstate) {
    return kLeft + plot * static_cast<double>(std::min(tstate, end)) / static_cast<double>(end);
  };
  int rows = static_cast<int>(inputs.size());
  for (const OutputPort& p : outputs) rows += std::popcount(p.changing_bits);
  const double height = kTop + kRow * rows + kAxis;

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(kWidth) + " " + number(height) +
         "\" font-family=\"sans-serif\" font-size=\"14\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  int row = 0;
  auto row_start = [&](const std::string& kind, const std::string& name) {
    const double top = kTop + kRow * row++;
    out += "<g class=\"" + kind + "\">\n<text x=\"10\" y=\"" + number(top + kRow * 0.6) + "\">" + name +
           "</text>\n";
    out += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(top + kRow - 4) + "\" x2=\"" +
           number(kLeft + plot) + "\" y2=\"" + number(top + kRow - 4) + "\" stroke=\"#ddd\"/>\n";
    return top;
  };
  for (const OutputPort& p : outputs) {
    for (int bit = 0; bit < 8; ++bit) {
      if (((p.changing_bits >> bit) & 1) == 0) continue;
      const double top = row_start("bit", "porta " + std::to_string(p.port) + " bit " + std::to_string(bit));
      const double high = top + 8;
      const double low = top + kRow - 8;
      std::string points;
      int level = -1;
      for (const PortEvent& e : source.outputs.changes()) {
        if (e.port != p.port || e.tstate > end) continue;
        const int now = (e.value >> bit) & 1;
        if (now == level) continue;
        const std::string at = number(x(e.tstate));
        if (level >= 0) points += at + "," + number(level ? high : low) + " ";
        points += at + "," + number(now ? high : low) + " ";
        level = now;
      }
      points += number(x(end)) + "," + number(level ? high : low);
      out += "<polyline fill=\"none\" stroke=\"#c00\" stroke-width=\"2\" points=\"" + points + "\"/>\n</g>\n";
    }
  }
  for (std::uint8_t port : inputs) {
    const double top = row_start("ingresso", "ingresso " + std::to_string(port));
    // Scaled to the port's largest value, so the few low bits of buttons still make steps.
    int largest = std::max<int>(1, source.inputs.initial(port));
    for (const InputPorts::Step& step : source.inputs.steps(port))
      if (step.tstate <= end) largest = std::max<int>(largest, step.value);
    auto y = [&](int value) { return top + kRow - 8 - (kRow - 16) * value / static_cast<double>(largest); };
    std::string points;
    std::string labels;
    std::uint64_t from = 0;
    int value = source.inputs.initial(port);
    auto label = [&](std::uint64_t until) {
      if (x(until) - x(from) >= 30)
        labels += "<text x=\"" + number(x(from) + 3) + "\" y=\"" + number(top + 14) + "\" font-size=\"12\">" +
                  std::to_string(value) + "</text>\n";
    };
    points += number(x(0)) + "," + number(y(value)) + " ";
    for (const InputPorts::Step& step : source.inputs.steps(port)) {
      if (step.tstate > end) break;
      label(step.tstate);
      points += number(x(step.tstate)) + "," + number(y(value)) + " ";
      value = step.value;
      points += number(x(step.tstate)) + "," + number(y(value)) + " ";
      from = step.tstate;
    }
    label(end);
    points += number(x(end)) + "," + number(y(value));
    out += "<polyline fill=\"none\" stroke=\"#06c\" stroke-width=\"2\" points=\"" + points + "\"/>\n" +
           labels + "</g>\n";
  }

  // The time axis, in milliseconds.
  const double axis_y = kTop + kRow * rows + 10;
  const double total_ms = static_cast<double>(end) * 1000.0 / static_cast<double>(source.clock_hz);
  const double step = tick_step(total_ms);
  out += "<g class=\"asse\">\n<line x1=\"" + number(kLeft) + "\" y1=\"" + number(axis_y) + "\" x2=\"" +
         number(kLeft + plot) + "\" y2=\"" + number(axis_y) + "\" stroke=\"black\"/>\n";
  for (int i = 0; i * step <= total_ms * (1 + 1e-9); ++i) {
    const double ms = i * step;
    const double at = kLeft + plot * ms / total_ms;
    out += "<line x1=\"" + number(at) + "\" y1=\"" + number(kTop) + "\" x2=\"" + number(at) + "\" y2=\"" +
           number(axis_y + 5) + "\" stroke=\"#eee\"/>\n";
    out += "<text x=\"" + number(at) + "\" y=\"" + number(axis_y + 20) + "\" text-anchor=\"middle\">" +
           tick_label(ms, step) + "</text>\n";
  }
  out += "<text x=\"10\" y=\"" + number(axis_y + 20) + "\">tempo (ms)</text>\n</g>\n</svg>\n";
  return out;
}

}  // namespace basz80::board
