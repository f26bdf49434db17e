#include "board/waves.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "board/clock.h"
#include "text/failure.h"
#include "text/output_file.h"

namespace basz80::board {

namespace {

// The chart's layout, in pixels.
constexpr double kLeft = 150;  // room for the row names
constexpr double kRight = 30;
constexpr double kWidth = 1100;
constexpr double kTop = 20;
constexpr double kRow = 40;
constexpr double kAxis = 50;
// The pixels of the time axis: a pixel holds at most one mark of a port.
constexpr std::uint64_t kPlotPixels = 920;
static_assert(kPlotPixels == kWidth - kLeft - kRight);
// A port's marks are at most floor(t / width) + 1 at T-state t, so past kMaxMarks the
// doubled width is still under t / (kMaxMarks / 2) T-states: under half a pixel of a
// chart that ends at t or later. The changes in a mark of the chart then lie within a
// pixel and a half.
static_assert(WaveRecorder::kMaxMarks / 2 >= 2 * kPlotPixels);

// A change in the temporary file: the T-state in 8 bytes, lowest first, the port, the value.
constexpr std::size_t kRecord = 10;
// Changes held in memory before they go to the file.
constexpr std::size_t kPendingRecords = 4096;

void put_record(std::vector<unsigned char>& out, const PortEvent& event) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(event.tstate >> (8 * i)));
  out.push_back(event.port);
  out.push_back(event.value);
}

PortEvent get_record(const unsigned char* in) {
  PortEvent event;
  for (int i = 0; i < 8; ++i) event.tstate |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  event.port = in[8];
  event.value = in[9];
  return event;
}

// `b` following `a` as one mark.
WaveRecorder::Mark merged(const WaveRecorder::Mark& a, const WaveRecorder::Mark& b) {
  const std::uint8_t between = a.last ^ b.first;  // the bits changed from a's last change to b's first
  WaveRecorder::Mark mark = a;
  mark.last = b.last;
  mark.toggled = static_cast<std::uint8_t>(a.toggled | b.toggled | between);
  mark.toggled_2x = static_cast<std::uint8_t>(a.toggled_2x | b.toggled_2x | (a.toggled & b.toggled) |
                                              (a.toggled & between) | (b.toggled & between));
  return mark;
}

// Merges the marks whose first changes fall in one cell: `cell` numbers the cell of a T-state.
template <typename Cell>
void coarsen(std::vector<WaveRecorder::Mark>& marks, Cell cell) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (kept > 0 && cell(marks[kept - 1].tstate) == cell(marks[i].tstate)) {
      marks[kept - 1] = merged(marks[kept - 1], marks[i]);
    } else {
      marks[kept++] = marks[i];
    }
  }
  marks.resize(kept);
}

}  // namespace

WaveRecorder::WaveRecorder(WaveKinds kinds) : kinds_(kinds) {
  last_.fill(-1);
  if (kinds_.vcd) pending_.reserve(kPendingRecords * kRecord);
}

WaveRecorder::~WaveRecorder() = default;

void WaveRecorder::output(const PortEvent& event) {
  if (last_[event.port] == event.value || trouble_ != Trouble::none) return;
  Port& port = ports_[event.port];
  if (last_[event.port] < 0) {
    port.first = event.value;
  } else {
    port.changing |= static_cast<std::uint8_t>(event.value ^ port.first);
  }
  last_[event.port] = event.value;
  if (kinds_.vcd) keep_for_vcd(event);
  if (kinds_.svg) keep_for_svg(port, event);
}

void WaveRecorder::keep_for_vcd(const PortEvent& event) {
  put_record(pending_, event);  // within the capacity reserved
  if (pending_.size() == kPendingRecords * kRecord) spill();
}

void WaveRecorder::keep_for_svg(Port& port, const PortEvent& event) {
  const Mark single{event.tstate, event.value, event.value, 0, 0};
  if (!port.marks.empty() && port.marks.back().tstate / port.width == event.tstate / port.width) {
    port.marks.back() = merged(port.marks.back(), single);
    return;
  }
  if (port.marks.size() == port.marks.capacity()) {
    // Called from inside the run loop, which no exception may cross. Grown by hand, so
    // that a port never holds room for more than kMaxMarks + 1.
    try {
      port.marks.reserve(std::min(kMaxMarks + 1, std::max<std::size_t>(64, 2 * port.marks.size())));
    } catch (const std::bad_alloc&) {
      trouble_ = Trouble::memory;
      return;
    }
  }
  port.marks.push_back(single);
  while (port.marks.size() > kMaxMarks) {
    const std::uint64_t width = port.width *= 2;
    coarsen(port.marks, [width](std::uint64_t tstate) { return tstate / width; });
  }
}

void WaveRecorder::spill() {
  if (!spilled_) {
    errno = 0;
    spilled_.reset(std::tmpfile());
    if (!spilled_) {
      trouble_ = Trouble::create;
      error_ = errno != 0 ? errno : EIO;
      return;
    }
  }
  std::FILE* file = spilled_.get();
  errno = 0;
  // Flushed each time, so that a full disk shows here and not when the file is read back.
  if (std::fseek(file, 0, SEEK_END) != 0 ||
      std::fwrite(pending_.data(), 1, pending_.size(), file) != pending_.size() || std::fflush(file) != 0) {
    trouble_ = Trouble::write;
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  spilled_records_ += pending_.size() / kRecord;
  pending_.clear();
}

std::string WaveRecorder::failure() const {
  switch (trouble_) {
    case Trouble::none: return "";
    case Trouble::create:
      return "impossibile creare il file temporaneo delle forme d'onda: " + describe_errno(error_);
    case Trouble::write:
      return "errore di scrittura sul file temporaneo delle forme d'onda: " + describe_errno(error_);
    case Trouble::memory: return "memoria insufficiente per le forme d'onda";
  }
  return "";
}

void WaveRecorder::each_change(const std::function<bool(const PortEvent&)>& visit) const {
  if (spilled_records_ > 0) {
    std::FILE* file = spilled_.get();
    std::vector<unsigned char> block(kPendingRecords * kRecord);
    if (std::fseek(file, 0, SEEK_SET) != 0)
      throw CompileError("errore di lettura del file temporaneo delle forme d'onda", kNoLine);
    for (std::uint64_t left = spilled_records_; left > 0;) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPendingRecords));
      if (std::fread(block.data(), kRecord, count, file) != count)
        throw CompileError("errore di lettura del file temporaneo delle forme d'onda", kNoLine);
      left -= count;
      for (std::size_t i = 0; i < count; ++i)
        if (!visit(get_record(block.data() + i * kRecord))) return;
    }
  }
  for (std::size_t at = 0; at < pending_.size(); at += kRecord)
    if (!visit(get_record(pending_.data() + at))) return;
}

namespace {

// Where a waveform's text goes: appended to a string, or written to a file in pieces.
class TextOut {
 public:
  explicit TextOut(std::string& text) : text_(text) {}
  explicit TextOut(std::FILE* file) : text_(buffer_), file_(file) {}

  TextOut& operator+=(std::string_view piece) {
    text_ += piece;
    if (file_ != nullptr && text_.size() >= kPiece) flush();
    return *this;
  }
  TextOut& operator+=(char c) {
    text_ += c;
    return *this;
  }
  /// Writes what is held to the file. After a failed write nothing more is written.
  void flush() {
    if (file_ != nullptr && error_ == 0 && !text_.empty()) {
      errno = 0;
      if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size())
        error_ = errno != 0 ? errno : EIO;
    }
    if (file_ != nullptr) text_.clear();
  }
  /// The errno of the write that failed, or 0.
  int error() const { return error_; }

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  std::string buffer_;
  std::string& text_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
};

std::vector<std::uint8_t> input_ports(const WaveSource& source) {
  std::vector<std::uint8_t> ports;
  for (int p = 0; p < 256; ++p) {
    const auto port = static_cast<std::uint8_t>(p);
    if (source.outputs.was_read(port) || source.inputs.is_set(port)) ports.push_back(port);
  }
  return ports;
}

std::vector<std::uint8_t> output_ports(const WaveSource& source) {
  std::vector<std::uint8_t> ports;
  for (int p = 0; p < 256; ++p)
    if (source.outputs.was_written(static_cast<std::uint8_t>(p)))
      ports.push_back(static_cast<std::uint8_t>(p));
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

void vcd(TextOut& out, const WaveSource& source) {
  const std::vector<std::uint8_t> outputs = output_ports(source);
  const std::vector<std::uint8_t> inputs = input_ports(source);
  out += "$version basz80 $end\n$timescale 1 ns $end\n$scope module scheda $end\n";
  // Signal ids: each output port's byte, then its eight bits; then each input port.
  std::vector<std::string> ids;
  std::array<int, 256> output_id{};
  for (std::uint8_t port : outputs) {
    const std::string name = "uscita_" + std::to_string(port);
    output_id[port] = static_cast<int>(ids.size());
    ids.push_back(vcd_id(static_cast<int>(ids.size())));
    out += "$var wire 8 " + ids.back() + " " + name + " [7:0] $end\n";
    for (int bit = 0; bit < 8; ++bit) {
      ids.push_back(vcd_id(static_cast<int>(ids.size())));
      out += "$var wire 1 " + ids.back() + " " + name + "_bit" + std::to_string(bit) + " $end\n";
    }
  }
  std::array<int, 256> input_id{};
  for (std::uint8_t port : inputs) {
    input_id[port] = static_cast<int>(ids.size());
    ids.push_back(vcd_id(static_cast<int>(ids.size())));
    out += "$var wire 8 " + ids.back() + " ingresso_" + std::to_string(port) + " [7:0] $end\n";
  }
  out += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (std::uint8_t port : outputs) {
    out += "bxxxxxxxx " + ids[static_cast<std::size_t>(output_id[port])] + "\n";
    for (int bit = 0; bit < 8; ++bit)
      out += "x" + ids[static_cast<std::size_t>(output_id[port] + 1 + bit)] + "\n";
  }
  for (std::uint8_t port : inputs)
    out += binary(source.inputs.initial(port)) + " " + ids[static_cast<std::size_t>(input_id[port])] + "\n";
  out += "$end\n";

  // The input steps are few and known before the run; the outputs come in time order from
  // the recorder. At one T-state the outputs go first.
  std::vector<Change> steps;
  for (std::uint8_t port : inputs)
    for (const InputPorts::Step& step : source.inputs.steps(port))
      if (step.tstate <= source.end_tstate) steps.push_back({step.tstate, input_id[port], step.value});
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Change& a, const Change& b) { return a.tstate < b.tstate; });
  // The bits last written, per 8-bit signal; -1 while unknown.
  std::vector<int> last(ids.size(), -1);
  std::vector<bool> is_output(ids.size(), false);
  for (std::uint8_t port : outputs) is_output[static_cast<std::size_t>(output_id[port])] = true;
  std::uint64_t time = 0;
  auto write = [&](const Change& c) {
    const std::uint64_t ns = time_of(c.tstate, source.clock_hz, kNanosecondsPerSecond);
    if (ns != time) {
      out += "#" + std::to_string(ns) + "\n";
      time = ns;
    }
    const auto index = static_cast<std::size_t>(c.signal);
    out += binary(c.value);
    out += ' ';
    out += ids[index];
    out += '\n';
    if (is_output[index]) {
      for (int bit = 0; bit < 8; ++bit) {
        const int now = (c.value >> bit) & 1;
        if (last[index] >= 0 && ((last[index] >> bit) & 1) == now) continue;
        out += static_cast<char>('0' + now);
        out += ids[index + 1 + static_cast<std::size_t>(bit)];
        out += '\n';
      }
    }
    last[index] = c.value;
  };
  std::size_t next_step = 0;
  source.outputs.each_change([&](const PortEvent& e) {
    if (e.tstate > source.end_tstate) return true;
    while (next_step < steps.size() && steps[next_step].tstate < e.tstate) write(steps[next_step++]);
    write({e.tstate, output_id[e.port], e.value});
    return out.error() == 0;
  });
  while (next_step < steps.size()) write(steps[next_step++]);
  const std::uint64_t end = time_of(source.end_tstate, source.clock_hz, kNanosecondsPerSecond);
  if (end > time) out += "#" + std::to_string(end) + "\n";
}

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

// The port's marks merged by the pixel of a chart ending at `end` that their first change
// falls in.
std::vector<WaveRecorder::Mark> chart_marks(const WaveRecorder& recorder, std::uint8_t port,
                                            std::uint64_t end) {
  std::vector<WaveRecorder::Mark> marks = recorder.marks(port);
  coarsen(marks, [end](std::uint64_t tstate) {
    return static_cast<std::uint64_t>(static_cast<double>(std::min(tstate, end)) / static_cast<double>(end) *
                                      static_cast<double>(kPlotPixels));
  });
  return marks;
}

void svg(TextOut& out, const WaveSource& source) {
  const std::vector<std::uint8_t> outputs = output_ports(source);
  const std::vector<std::uint8_t> inputs = input_ports(source);
  const std::uint64_t end = std::max<std::uint64_t>(source.end_tstate, 1);
  const double plot = kWidth - kLeft - kRight;
  auto x = [&](std::uint64_t tstate) {
    return kLeft + plot * static_cast<double>(std::min(tstate, end)) / static_cast<double>(end);
  };
  int rows = static_cast<int>(inputs.size());
  for (std::uint8_t port : outputs) rows += std::popcount(source.outputs.changing_bits(port));
  const double height = kTop + kRow * rows + kAxis;

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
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
  for (std::uint8_t port : outputs) {
    const std::uint8_t changing = source.outputs.changing_bits(port);
    if (changing == 0) continue;
    const std::vector<WaveRecorder::Mark> marks = chart_marks(source.outputs, port, end);
    for (int bit = 0; bit < 8; ++bit) {
      if (((changing >> bit) & 1) == 0) continue;
      const double top = row_start("bit", "porta " + std::to_string(port) + " bit " + std::to_string(bit));
      const double high = top + 8;
      const double low = top + kRow - 8;
      std::string points;
      auto point = [&](const std::string& at, int level) {
        points += at + "," + number(level ? high : low) + " ";
      };
      int level = -1;
      for (const WaveRecorder::Mark& m : marks) {
        if (m.tstate > end) continue;
        const int first = (m.first >> bit) & 1;
        const int last = (m.last >> bit) & 1;
        // The changes of this bit within the mark, counting the one into it; two means "several".
        int changes = ((m.toggled_2x >> bit) & 1) != 0 ? 2 : (m.toggled >> bit) & 1;
        const std::string at = number(x(m.tstate));
        const int start = level < 0 ? first : level;
        if (level < 0) {
          point(at, first);  // the row begins at the port's first OUT
        } else {
          changes = std::min(2, changes + (level != first ? 1 : 0));
          if (changes > 0) point(at, start);
        }
        if (changes >= 2 && last == start) point(at, 1 - start);  // went and came back: a bar
        if (changes >= 1) point(at, last);
        level = last;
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
    out += "<polyline fill=\"none\" stroke=\"#06c\" stroke-width=\"2\" points=\"" + points + "\"/>\n";
    out += labels + "</g>\n";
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
}

// Writes the text `make` produces as the whole of `target`.
void write_text_file(const std::string& target, const WaveSource& source,
                     void (*make)(TextOut&, const WaveSource&)) {
  OutputFile file(target);
  TextOut out(file.file());
  make(out, source);
  out.flush();
  if (out.error() != 0) {
    const int error = out.error();
    file.discard();
    throw CompileError("errore di scrittura su \"" + target + "\": " + describe_errno(error), kNoLine);
  }
  file.commit();
}

}  // namespace

std::string vcd_text(const WaveSource& source) {
  std::string text;
  TextOut out(text);
  vcd(out, source);
  return text;
}

std::string svg_text(const WaveSource& source) {
  std::string text;
  TextOut out(text);
  svg(out, source);
  return text;
}

void write_vcd(const std::string& target, const WaveSource& source) { write_text_file(target, source, vcd); }

void write_svg(const std::string& target, const WaveSource& source) { write_text_file(target, source, svg); }

}  // namespace basz80::board
