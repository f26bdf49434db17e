// Checks format_number(float) against a slow reference for every finite float.
//
// The reference forms the exact decimal expansion of the float with a small
// big-integer type (base 10^9 limbs), rounds it to 16 significant digits (a half
// away from zero), then to 7 digits (first dropped digit 5..9 rounds up), drops
// trailing zeros and lays the digits out in the fixed or the exponent form.
//
// Usage: format_exhaustive [first_bits last_bits]   (hexadecimal, inclusive)
// Without arguments every bit pattern 0x00000000..0xFFFFFFFF is visited; NaNs and
// infinities are skipped. Exit status 1 on any mismatch.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text/number.h"

namespace {

constexpr std::uint32_t kLimbBase = 1000000000;

// Unsigned big integer, least significant limb first, each limb below 10^9.
struct BigInt {
  std::vector<std::uint32_t> limbs;

  void set(std::uint64_t value) {
    limbs.clear();
    while (value != 0) {
      limbs.push_back(static_cast<std::uint32_t>(value % kLimbBase));
      value /= kLimbBase;
    }
  }

  // this *= factor, factor below 2^32.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % kLimbBase);
      carry = product / kLimbBase;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
      carry /= kLimbBase;
    }
  }

  // Decimal digits without leading zeros ("" for zero).
  std::string digits() const {
    std::string out;
    if (limbs.empty()) return out;
    out = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs[i]);
      out.append(9 - part.size(), '0');
      out += part;
    }
    return out;
  }
};

// 5^k for k = 0..149, as BigInts.
std::vector<BigInt> make_powers_of_five() {
  std::vector<BigInt> powers(150);
  powers[0].set(1);
  for (std::size_t k = 1; k < powers.size(); ++k) {
    powers[k] = powers[k - 1];
    powers[k].multiply(5);
  }
  return powers;
}

const std::vector<BigInt>& powers_of_five() {
  static const std::vector<BigInt> powers = make_powers_of_five();
  return powers;
}

// Adds one to the decimal digit string, carrying leftwards. Returns true when the
// carry ran out of the first digit (the string was all nines and is now "1000...0",
// one digit longer).
bool increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

std::string two_digits(int n) {
  std::string out;
  out.push_back(static_cast<char>('0' + n / 10));
  out.push_back(static_cast<char>('0' + n % 10));
  return out;
}

// The text-number form of the float with these bits (finite).
std::string reference(std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t mantissa = bits & 0x7FFFFF;
  int binary_exponent;  // value = mantissa * 2^binary_exponent
  if (field == 0) {
    binary_exponent = -149;
  } else {
    mantissa |= 0x800000;
    binary_exponent = field - 150;
  }
  if (mantissa == 0) return " 0";  // both zeros

  // Exact value = integer(all) * 10^power.
  BigInt exact;
  int power;
  if (binary_exponent >= 0) {
    exact.set(mantissa);
    for (int left = binary_exponent; left > 0;) {
      const int step = std::min(left, 29);
      exact.multiply(std::uint32_t{1} << step);
      left -= step;
    }
    power = 0;
  } else {
    // m * 2^-n = m * 5^n / 10^n
    exact = powers_of_five()[static_cast<std::size_t>(-binary_exponent)];
    exact.multiply(mantissa);
    power = binary_exponent;
  }
  std::string all = exact.digits();

  // Round to 16 significant digits, a half away from zero. `power` becomes the power
  // of ten of the last digit kept.
  std::string digits16;
  if (all.size() <= 16) {
    digits16 = all;
    power -= static_cast<int>(16 - all.size());
    digits16.append(16 - all.size(), '0');
  } else {
    digits16 = all.substr(0, 16);
    power += static_cast<int>(all.size() - 16);
    if (all[16] >= '5' && increment(digits16)) {
      digits16.pop_back();
      ++power;
    }
  }

  // Round to 7 digits: drop the rest; a first dropped digit 5..9 rounds up.
  std::string digits = digits16.substr(0, 7);
  power += 9;
  if (digits16[7] >= '5' && increment(digits)) {
    digits.pop_back();
    ++power;
  }

  // Drop trailing zeros: D has k digits, the last of them at 10^e.
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++power;
  }
  const std::string& d = digits;
  const int k = static_cast<int>(d.size());
  const int e = power;

  std::string out = negative ? "-" : " ";
  if (std::abs(e) > 7 || e + k > 7) {
    const int x = e + k - 1;
    out += d[0];
    if (k > 1) {
      out += '.';
      out += d.substr(1);
    }
    out += 'E';
    out += x >= 0 ? '+' : '-';
    out += two_digits(std::abs(x));
  } else if (e + k <= 0) {
    out += '.';
    out.append(static_cast<std::size_t>(-(e + k)), '0');
    out += d;
  } else if (e >= 0) {
    out += d;
    out.append(static_cast<std::size_t>(e), '0');
  } else {
    out += d.substr(0, static_cast<std::size_t>(e + k));
    out += '.';
    out += d.substr(static_cast<std::size_t>(e + k));
  }
  return out;
}

bool is_finite_bits(std::uint32_t bits) { return ((bits >> 23) & 0xFF) != 0xFF; }

// Sanity checks of the reference itself on values worked out by hand.
bool reference_self_check() {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {5.0f, " 5"},
      {-1.0f, "-1"},
      {65535.0f, " 65535"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {123456.7f, " 123456.7"},
      {0.5f, " .5"},
      {0.0001234f, " .0001234"},
      {0.00000001f, " 1E-08"},
      {-20000000000.0f, "-2E+10"},
      {0.0000001f, " .0000001"},
      {0.1234568f, " .1234568"},
      {0.00000015f, " 1.5E-07"},
      {0.01234568f, " 1.234568E-02"},
      {1e11f, " 1E+11"},
      {8388607.5f, " 8388608"},
  };
  bool ok = true;
  for (const Case& c : cases) {
    const std::string got = reference(std::bit_cast<std::uint32_t>(c.value));
    if (got != c.text) {
      std::printf("reference self-check failed: %.9g gives \"%s\", expected \"%s\"\n",
                  static_cast<double>(c.value), got.c_str(), c.text);
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t first = 0;
  std::uint64_t last = 0xFFFFFFFFu;
  if (argc == 3) {
    first = std::strtoull(argv[1], nullptr, 16);
    last = std::strtoull(argv[2], nullptr, 16);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [first_bits last_bits]\n", argv[0]);
    return 2;
  }
  if (first > last || last > 0xFFFFFFFFu) {
    std::fprintf(stderr, "bad range\n");
    return 2;
  }
  if (!reference_self_check()) return 1;
  (void)powers_of_five();  // built before the threads start

  constexpr std::uint64_t kChunk = 1u << 20;
  const std::uint64_t total = last - first + 1;
  const std::uint64_t chunks = (total + kChunk - 1) / kChunk;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());

  std::atomic<std::uint64_t> next_chunk{0};
  std::atomic<std::uint64_t> done_chunks{0};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex print_mutex;
  constexpr std::uint64_t kShown = 10;
  const auto start_time = std::chrono::steady_clock::now();

  std::printf("checking bits %08llx..%08llx with %u threads\n", static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(last), threads);
  std::fflush(stdout);

  auto work = [&] {
    for (;;) {
      const std::uint64_t chunk = next_chunk.fetch_add(1);
      if (chunk >= chunks) return;
      const std::uint64_t begin = first + chunk * kChunk;
      const std::uint64_t end = std::min(begin + kChunk, last + 1);
      std::uint64_t local_checked = 0;
      for (std::uint64_t b = begin; b < end; ++b) {
        const auto bits = static_cast<std::uint32_t>(b);
        if (!is_finite_bits(bits)) continue;
        ++local_checked;
        const float value = std::bit_cast<float>(bits);
        const std::string got = basz80::format_number(value);
        const std::string want = reference(bits);
        if (got != want) {
          const std::uint64_t n = mismatches.fetch_add(1);
          if (n < kShown) {
            std::lock_guard<std::mutex> lock(print_mutex);
            std::printf("MISMATCH bits=%08x value=%.9g got=\"%s\" expected=\"%s\"\n", bits,
                        static_cast<double>(value), got.c_str(), want.c_str());
            std::fflush(stdout);
          }
        }
      }
      checked.fetch_add(local_checked);
      const std::uint64_t done = done_chunks.fetch_add(1) + 1;
      if (done % 256 == 0 || done == chunks) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
        std::lock_guard<std::mutex> lock(print_mutex);
        std::printf("progress %llu/%llu chunks, %.0f s, %llu mismatches so far\n",
                    static_cast<unsigned long long>(done), static_cast<unsigned long long>(chunks), seconds,
                    static_cast<unsigned long long>(mismatches.load()));
        std::fflush(stdout);
      }
    }
  };

  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
  std::printf("checked %llu finite values, %llu mismatches, %.1f s\n",
              static_cast<unsigned long long>(checked.load()),
              static_cast<unsigned long long>(mismatches.load()), seconds);
  return mismatches.load() == 0 ? 0 : 1;
}
