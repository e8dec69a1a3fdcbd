/*
 * Prepares engine recordings for looping: it estimates the engine's speed by autocorrelation, then
 * either resamples the recording to a rate derived from the rpm or cuts a seamless loop from it.
 * The autocorrelation runs on FFTW plans kept in one process-wide table behind a mutex. Results
 * are encoded by libsndfile into a string in memory, and the output path is touched last, once
 * reading, analysis and encoding have succeeded. Failures leave as exceptions.
 */
#include "backends/recording_prep_file.h"

#include <fftw3.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "backends/wav_reader.h"
#include "backends/recording_file.h"
#include "platform/failure.h"
#include "platform/numbers.h"
#include "platform/output_file.h"

namespace vornak {
namespace {

// FFTW's planner is not thread-safe; its plans run anywhere once made.
std::mutex g_planner;

// Memory from fftwf_malloc has the alignment that lets a plan made on one buffer run on another,
// which a vector's memory does not promise. The destructor also frees it when an exception
// unwinds.
struct FloatBuffer {
  explicit FloatBuffer(size_t n) : data(static_cast<float*>(fftwf_malloc(n * sizeof(float)))) {
    if (!data) throw Failure("not enough memory for the analysis");
  }
  ~FloatBuffer() { fftwf_free(data); }
  float* data;
};
// The same for spectra. A real signal of n samples has n / 2 + 1 distinct bins, so that is the
// length to ask for.
struct ComplexBuffer {
  explicit ComplexBuffer(size_t n) : data(static_cast<fftwf_complex*>(fftwf_malloc(n * sizeof(fftwf_complex)))) {
    if (!data) throw Failure("not enough memory for the analysis");
  }
  ~ComplexBuffer() { fftwf_free(data); }
  fftwf_complex* data;
};

// Keeps a stereo float recording's size in bytes within an int: 2147483647 / 8 gives 268435455
// frames, about 93 minutes at 48 kHz.
constexpr size_t kMaxFrames = INT_MAX / (2 * sizeof(float));

// The smallest length at least `least` made of the factors 2, 3 and 5, which FFTW
// transforms about as fast as a power of two, and often half its length.
int FftSize(size_t least) {
  size_t best = 1;
  while (best < least) best <<= 1;
  // Tries each product of powers of 3 and 5 below the best length so far, doubled until it reaches
  // `least`. The power of two found above is the first bound, and it shrinks as better lengths
  // turn up. For 1100 it starts at 2048 and ends at 1125 = 9 * 125.
  for (size_t p5 = 1; p5 < best; p5 *= 5)
    for (size_t p35 = p5; p35 < best; p35 *= 3) {
      size_t size = p35;
      while (size < least) size <<= 1;
      best = std::min(best, size);
    }
  return static_cast<int>(best);
}

// One forward and one inverse plan per length, made once and run on any aligned
// buffers of that length (FFTW's new-array execution).
struct Plans {
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
};
const Plans& PlansOfSize(int size) {
  // Never destroyed: the plans outlive every caller, to the end of the process.
  static auto* const plans = new std::map<int, Plans>;
  // Guards the table as well as the planner. The reference returned stays valid after the lock is
  // released, since a std::map does not move its entries when others are added.
  std::lock_guard<std::mutex> lock(g_planner);
  Plans& found = (*plans)[size];
  if (!found.forward) {
    FloatBuffer signal(size);
    ComplexBuffer spectrum(size / 2 + 1);
    // FFTW_ESTIMATE chooses a plan without running trial transforms, so these buffers need no
    // contents. They serve for planning alone and are freed at the end of the block.
    found.forward = fftwf_plan_dft_r2c_1d(size, signal.data, spectrum.data, FFTW_ESTIMATE);
    found.inverse = fftwf_plan_dft_c2r_1d(size, spectrum.data, signal.data, FFTW_ESTIMATE);
    if (!found.forward || !found.inverse) throw Failure("the analysis could not plan its transform");
  }
  return found;
}

// A file in memory that libsndfile writes through its virtual I/O.
struct MemoryFile {
  std::string bytes;
  // Where the next read or write starts; after a seek it may lie beyond the end of the bytes.
  sf_count_t position = 0;
};
sf_count_t MemoryLength(void* user) { return static_cast<MemoryFile*>(user)->bytes.size(); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : file->bytes.size();
  // A seek before the start stops at 0, while one past the end is kept as it is.
  file->position = std::max<sf_count_t>(0, base + offset);
  return file->position;
}
sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  // Past the end this is 0, so the read returns 0 and leaves the position alone.
  const sf_count_t available = std::max<sf_count_t>(0, static_cast<sf_count_t>(file->bytes.size()) - file->position);
  const sf_count_t n = std::min(count, available);
  if (n > 0) std::memcpy(out, file->bytes.data() + file->position, n);
  file->position += n;
  return n;
}
sf_count_t MemoryWrite(const void* in, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  // Grows the file just as far as this write reaches. A gap left by a seek past the end is filled
  // with zero bytes, and a write inside the file overwrites without shortening it.
  if (file->position + count > static_cast<sf_count_t>(file->bytes.size())) file->bytes.resize(file->position + count);
  std::memcpy(file->bytes.data() + file->position, in, count);
  file->position += count;
  return count;
}
sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::string WithSuffix(const std::string& path, const std::string& suffix) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot counts as an extension only after the last slash: "a/idle.wav" becomes
  // "a/idle-loop.wav", but "dir.v2/idle" becomes "dir.v2/idle-loop.wav".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return has_extension ? path.substr(0, dot) + suffix + path.substr(dot) : path + suffix + ".wav";
}

}  // namespace

// Computes r[lag], the sum of x[i] * x[i + lag], as the inverse transform of the power spectrum.
// The sums are raw, neither centred on the mean nor scaled by the overlap: {1, 2, 3} with one lag
// gives {14, 8}. Lags of n or more stay 0, as does everything for empty input.
std::vector<double> FftAutocorrelator::Autocorrelation(const std::vector<float>& x, int lags) const {
  const size_t n = x.size();
  std::vector<double> r(static_cast<size_t>(std::max(lags, 0)) + 1, 0.0);
  if (n == 0) return r;
  // The transform treats the signal as circular. Zeros for at least as many samples as there are
  // lags keep its end from wrapping round onto its start and adding false products.
  const int size = FftSize(n + r.size());
  const Plans& plans = PlansOfSize(size);
  FloatBuffer signal(size);
  ComplexBuffer spectrum(size / 2 + 1);
  std::copy(x.begin(), x.end(), signal.data);
  std::fill(signal.data + n, signal.data + size, 0.0f);
  fftwf_execute_dft_r2c(plans.forward, signal.data, spectrum.data);
  for (int k = 0; k <= size / 2; ++k) {
    const float re = spectrum.data[k][0], im = spectrum.data[k][1];
    // Squared magnitude drops the phase, so only how the signal repeats remains, not where it
    // begins.
    spectrum.data[k][0] = re * re + im * im;
    spectrum.data[k][1] = 0;
  }
  fftwf_execute_dft_c2r(plans.inverse, spectrum.data, signal.data);
  // FFTW's inverse is not normalised and returns the sums multiplied by `size`, hence the
  // division.
  for (size_t lag = 0; lag < r.size() && lag < n; ++lag) r[lag] = static_cast<double>(signal.data[lag]) / size;
  return r;
}

EngineSpeed EstimateEngineSpeed(const std::vector<float>& interleaved, int channels, int rate, int cylinders) {
  return EstimateEngineSpeed(interleaved, channels, rate, cylinders, FftAutocorrelator());
}

CheckedRecording CheckRecordingAndSpeed(const std::string& path, int cylinders) {
  // The order matters: CheckRecording has to see damaged samples to count them, then they are
  // silenced, and only then are loudness and speed measured, so that damage does not distort
  // either.
  WavData wav = ReadWavFile(path, kMaxFrames, WavSamples::kAsStored);
  CheckedRecording checked;
  checked.check = CheckRecording(wav.samples, wav.channels, wav.sample_rate, RecordingFormatOf(wav.sndfile_format));
  checked.check.file_notes = std::move(wav.notes);
  SilenceDamagedSamples(wav.samples);
  checked.check.loudness_lufs = LoopLoudness(wav.samples, wav.channels, wav.sample_rate);
  checked.speed = EstimateEngineSpeed(wav.samples, wav.channels, wav.sample_rate, cylinders);
  return checked;
}

std::vector<float> ResampleLoop(const std::vector<float>& interleaved, int channels, int from_rate, int to_rate) {
  if (channels <= 0 || from_rate <= 0 || to_rate <= 0) throw Failure("no rate to resample between");
  const size_t frames = interleaved.size() / channels;
  if (frames == 0) return {};
  // Some of the loop's end before its start and of its start after its end, so that the
  // filter sees the loop run on at both cuts instead of silence.
  const size_t pad = std::min(frames, static_cast<size_t>(from_rate / 10 + 64));
  std::vector<float> in;
  in.reserve((frames + 2 * pad) * channels);
  for (size_t i = 0; i < pad; ++i) {
    // The last `pad` frames in order: with 10000 frames and a pad of 4474 it copies from 5526 to
    // 9999. For a short loop the pad is the whole loop and this starts at 0.
    const size_t from = ((frames - pad % frames) + i) % frames;
    in.insert(in.end(), &interleaved[from * channels], &interleaved[from * channels] + channels);
  }
  in.insert(in.end(), interleaved.begin(), interleaved.end());
  for (size_t i = 0; i < pad; ++i) {
    const size_t from = i % frames;
    in.insert(in.end(), &interleaved[from * channels], &interleaved[from * channels] + channels);
  }
  const double ratio = static_cast<double>(to_rate) / from_rate;
  const size_t in_frames = in.size() / channels;
  // The rounding up and the 16 spare frames leave the resampler room for its whole output.
  const size_t out_capacity = static_cast<size_t>(std::ceil(in_frames * ratio)) + 16;
  std::vector<float> out(out_capacity * channels);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  size_t done_in = 0, done_out = 0;
  if (const soxr_error_t error = soxr_oneshot(from_rate, to_rate, channels, in.data(), in_frames, &done_in, out.data(),
                                              out_capacity, &done_out, &io, &quality, nullptr))
    throw Failure(std::string("the resampler refused: ") + error);
  // Cuts the padding off again in output frames. One second from 44100 to 22050 Hz has a pad of
  // 4474, so the result starts at frame 2237 and runs for 22050 frames.
  const size_t first = static_cast<size_t>(std::llround(pad * ratio));
  const size_t count = static_cast<size_t>(std::llround(frames * ratio));
  if (first + count > done_out) throw Failure("the resampler gave fewer samples than the recording needs");
  return std::vector<float>(out.begin() + first * channels, out.begin() + (first + count) * channels);
}

std::string EncodeRecording(const std::vector<float>& interleaved, int channels, int rate, int sndfile_format) {
  // Keeps the source's sample encoding where it is one of these; others, such as ADPCM or Vorbis,
  // become 16-bit PCM. The container is WAV whatever the source was, so 24-bit FLAC turns into
  // 24-bit WAV.
  int subtype = sndfile_format & SF_FORMAT_SUBMASK;
  if (subtype != SF_FORMAT_PCM_U8 && subtype != SF_FORMAT_PCM_16 && subtype != SF_FORMAT_PCM_24 &&
      subtype != SF_FORMAT_PCM_32 && subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE)
    subtype = SF_FORMAT_PCM_16;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  MemoryFile file;
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) throw Failure(std::string("the recording cannot be encoded: ") + sf_strerror(nullptr));
  // An integer file takes a resampled peak beyond full scale at full scale, not wrapped round.
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / channels);
  const sf_count_t written = sf_writef_float(sf, interleaved.data(), frames);
  // Closing completes the WAV header through the callbacks, so `file.bytes` is not to be used
  // before it. It also precedes the throw below, which would otherwise leak the handle.
  sf_close(sf);
  if (written != frames) throw Failure("the recording cannot be encoded");
  return file.bytes;
}

std::string TunedFileName(const std::string& path) { return WithSuffix(path, "-tuned"); }
std::string LoopFileName(const std::string& path) { return WithSuffix(path, "-loop"); }

// Resamples the recording to the rate TunedRate picks for its rpm. The new rate is also written in
// the header, so pitch and duration stay as they were. A given `rpm` is taken as it is: no
// estimate is made, `tuned.speed` keeps its defaults and the cylinder count is not consulted.
TunedRecording TuneRecordingFile(const std::string& path, const std::string& out_path, int cylinders,
                                 std::optional<double> rpm) {
  const WavData wav = ReadWavFile(path, kMaxFrames);
  TunedRecording tuned;
  tuned.out_path = out_path;
  tuned.from_rate = wav.sample_rate;
  if (rpm) {
    tuned.rpm = *rpm;
  } else {
    tuned.speed = EstimateEngineSpeed(wav.samples, wav.channels, wav.sample_rate, cylinders);
    if (!tuned.speed.firing_hz)
      throw SpeedNotKnown(tuned.speed.ambiguous ? "its engine speed is " + EngineSpeedText(tuned.speed, cylinders)
                                                : "no engine speed was found in it");
    if (cylinders <= 0) throw SpeedNotKnown("the engine's cylinder count is not known, so neither is its speed");
    // Reached with a firing frequency and a cylinder count both known; the dereference relies on
    // the estimate then holding an rpm.
    tuned.rpm = *tuned.speed.rpm;
  }
  // 0 is TunedRate's answer for an rpm it has no rate for.
  tuned.to_rate = TunedRate(tuned.rpm);
  if (tuned.to_rate == 0)
    throw Failure("an engine at " + FixedText(tuned.rpm, 0) + " rpm would need a rate outside " +
                  std::to_string(kLowestTunedRate) + " to " + std::to_string(kHighestTunedRate) + " Hz");
  const std::vector<float> samples = ResampleLoop(wav.samples, wav.channels, wav.sample_rate, tuned.to_rate);
  tuned.frames = static_cast<int64_t>(samples.size() / wav.channels);
  WriteOutputFile(out_path, EncodeRecording(samples, wav.channels, tuned.to_rate, wav.sndfile_format));
  return tuned;
}

// Keeps the sample rate and changes only the length. Unlike tuning, it does not stop at an unknown
// speed: the estimate goes to MakeSeamlessLoop whatever it holds, and is returned to the caller
// with the loop's figures.
LoopedRecording LoopRecordingFile(const std::string& path, const std::string& out_path, int cylinders,
                                  double fade_cycles) {
  const WavData wav = ReadWavFile(path, kMaxFrames);
  LoopedRecording looped;
  looped.out_path = out_path;
  looped.rate = wav.sample_rate;
  looped.speed = EstimateEngineSpeed(wav.samples, wav.channels, wav.sample_rate, cylinders);
  const SeamlessLoop loop =
      MakeSeamlessLoop(wav.samples, wav.channels, wav.sample_rate, looped.speed, cylinders, fade_cycles);
  looped.frames = loop.frames;
  looped.cycles = loop.cycles;
  looped.fade_frames = loop.fade_frames;
  WriteOutputFile(out_path, EncodeRecording(loop.samples, wav.channels, wav.sample_rate, wav.sndfile_format));
  return looped;
}

}  // namespace vornak
