#include "backends/recording_file.h"

#include <sndfile.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "backends/loudness_meter.h"
#include "backends/wav_reader.h"
#include "platform/failure.h"

namespace vornak {

RecordingFormat RecordingFormatOf(int sndfile_format) {
  RecordingFormat f;
  switch (sndfile_format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      f.container = (sndfile_format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG ? "RIFX" : "WAV";
      break;
    case SF_FORMAT_WAVEX:
      f.container = "WAVEX";
      break;
    case SF_FORMAT_RF64:
      f.container = "RF64";
      break;
    case SF_FORMAT_W64:
      f.container = "W64";
      break;
    case SF_FORMAT_AIFF:
      f.container = "AIFF";
      break;
    case SF_FORMAT_AU:
      f.container = "AU";
      break;
    case SF_FORMAT_FLAC:
      f.container = "FLAC";
      break;
    case SF_FORMAT_OGG:
      f.container = "Ogg";
      break;
    case SF_FORMAT_CAF:
      f.container = "CAF";
      break;
    default: {
      SF_FORMAT_INFO info{};
      info.format = sndfile_format & SF_FORMAT_TYPEMASK;
      f.container = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name
                        ? info.name
                        : "format " + std::to_string((sndfile_format & SF_FORMAT_TYPEMASK) >> 16);
    }
  }
  // Full scale is the encoding's largest code as libsndfile reads it to float: n-bit PCM
  // tops out one step below 1 (its most negative code reads as -1, beyond it); mu-law
  // and A-law at their largest decoded values; float at 1. Codecs that decode to 16 bits
  // keep 16-bit full scale.
  const auto pcm = [&f](const char* name, int bits) {
    f.encoding = name;
    f.full_scale = 1.0 - std::ldexp(1.0, 1 - bits);
  };
  switch (sndfile_format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
      pcm("u8", 8);
      break;
    case SF_FORMAT_PCM_S8:
      pcm("s8", 8);
      break;
    case SF_FORMAT_PCM_16:
      pcm("pcm16", 16);
      break;
    case SF_FORMAT_PCM_24:
      pcm("pcm24", 24);
      break;
    case SF_FORMAT_PCM_32:
      pcm("pcm32", 32);
      break;
    case SF_FORMAT_FLOAT:
      f.encoding = "float32";
      f.full_scale = 1.0;
      break;
    case SF_FORMAT_DOUBLE:
      f.encoding = "float64";
      f.full_scale = 1.0;
      break;
    case SF_FORMAT_ULAW:
      f.encoding = "mu-law";
      f.full_scale = 32124.0 / 32768.0;
      break;
    case SF_FORMAT_ALAW:
      f.encoding = "A-law";
      f.full_scale = 32256.0 / 32768.0;
      break;
    case SF_FORMAT_IMA_ADPCM:
      f.encoding = "IMA ADPCM";
      break;
    case SF_FORMAT_MS_ADPCM:
      f.encoding = "MS ADPCM";
      break;
    case SF_FORMAT_GSM610:
      f.encoding = "GSM 6.10";
      break;
    case SF_FORMAT_VORBIS:
      f.encoding = "Vorbis";
      break;
    case SF_FORMAT_OPUS:
      f.encoding = "Opus";
      break;
    default: {
      SF_FORMAT_INFO info{};
      info.format = sndfile_format & SF_FORMAT_SUBMASK;
      f.encoding = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name
                       ? info.name
                       : "encoding " + std::to_string(sndfile_format & SF_FORMAT_SUBMASK);
    }
  }
  return f;
}

double LoopLoudness(const std::vector<float>& interleaved, int channels, int rate) {
  const double silence = -std::numeric_limits<double>::infinity();
  if (channels < 1 || channels > 2 || rate <= 0) return silence;
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  if (frames == 0) return silence;
  // The bank plays a mono recording on both outputs: measured so (dual mono), it
  // compares with a stereo one by ear and by number.
  LoudnessMeter meter(channels, rate);
  // At least three seconds of the loop, in whole repetitions: the measure's gating
  // blocks are 400 ms long, and a loop plays on.
  const size_t wanted = static_cast<size_t>(3) * static_cast<size_t>(rate);
  for (size_t played = 0; played < wanted || played == 0; played += frames) meter.Add(interleaved.data(), frames);
  return meter.Lufs();
}

RecordingCheck CheckRecordingFile(const std::string& path) {
  // The bank's own limit: a recording it would refuse as too long is refused here too.
  constexpr size_t kMaxFrames = INT_MAX / (2 * sizeof(float));
  // As stored, so that a damaged sample is counted; measured as it plays.
  WavData wav = ReadWavFile(path, kMaxFrames, WavSamples::kAsStored);
  RecordingCheck check =
      CheckRecording(wav.samples, wav.channels, wav.sample_rate, RecordingFormatOf(wav.sndfile_format));
  check.file_notes = std::move(wav.notes);
  SilenceDamagedSamples(wav.samples);
  check.loudness_lufs = LoopLoudness(wav.samples, wav.channels, wav.sample_rate);
  return check;
}

}  // namespace vornak
