// Writes one short recording of each WAV variant libsndfile reads, in RIFF, RIFX, RF64
// and AIFF files, into fuzz/corpus/recording/ (run once; the files are kept, then
// minimised with -merge=1):
//   c++ -std=c++20 fuzz/make_recording_seeds.cpp -lsndfile -o /tmp/seeds && /tmp/seeds fuzz/corpus/recording
// The stereo ones carry a LIST/INFO chunk, the mono ones none.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  struct Variant {
    const char* name;
    int format;
  };
  const Variant subtypes[] = {
      {"pcm_u8", SF_FORMAT_PCM_U8},     {"pcm16", SF_FORMAT_PCM_16},  {"pcm24", SF_FORMAT_PCM_24},
      {"pcm32", SF_FORMAT_PCM_32},      {"float", SF_FORMAT_FLOAT},   {"double", SF_FORMAT_DOUBLE},
      {"ulaw", SF_FORMAT_ULAW},         {"alaw", SF_FORMAT_ALAW},     {"ima_adpcm", SF_FORMAT_IMA_ADPCM},
      {"ms_adpcm", SF_FORMAT_MS_ADPCM}, {"gsm610", SF_FORMAT_GSM610},
  };
  const Variant containers[] = {{"wav", SF_FORMAT_WAV},
                                {"wavex", SF_FORMAT_WAVEX},
                                {"rf64", SF_FORMAT_RF64},
                                {"rifx", SF_FORMAT_WAV | SF_ENDIAN_BIG},
                                {"aiff", SF_FORMAT_AIFF}};
  constexpr int kFrames = 240;
  int written = 0;
  for (const auto& container : containers)
    for (const auto& subtype : subtypes)
      for (int channels = 1; channels <= 2; ++channels) {
        // Zeroed afresh for each file, because sf_open takes it by pointer and may write to it.
        SF_INFO info{};
        info.samplerate = channels == 1 ? 22050 : 44100;
        info.channels = channels;
        info.format = container.format | subtype.format;
        // Not every container can hold every encoding; libsndfile is asked first, and pairs it
        // does not support are passed over silently.
        if (!sf_format_check(&info)) continue;
        // Every file ends in .wav, AIFF ones included, so the container has to be part of the
        // name: aiff_pcm16_mono.wav.
        const std::string path = std::string(argv[1]) + "/" + container.name + "_" + subtype.name +
                                 (channels == 1 ? "_mono" : "_stereo") + ".wav";
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) {
          // With no handle to ask, a null one makes libsndfile give the error of the failed open.
          // The run goes on, and the file is not counted.
          std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
          continue;
        }
        // Set before any audio is written, so that the strings can go into the header ahead of it.
        if (channels == 2) {
          sf_set_string(file, SF_STR_TITLE, "idle");
          sf_set_string(file, SF_STR_SOFTWARE, "seed");
        }
        std::vector<float> samples(static_cast<size_t>(kFrames) * channels);
        // Samples are interleaved: in stereo, frame 5 of the second channel is at 5 * 2 + 1 = 11.
        // The second channel has twice the frequency. Frame 7 carries a small click, and the sum
        // stays within 0.8 + 0.19 = 0.99, below full scale.
        for (int i = 0; i < kFrames; ++i)
          for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(0.8 * std::sin(0.05 * i * (c + 1)) + (i == 7 ? 0.19 : 0.0));
        // Counts frames, not samples: 240 frames in stereo are 480 floats.
        sf_writef_float(file, samples.data(), kFrames);
        // Closing completes the file, including the sizes in its header.
        sf_close(file);
        ++written;
      }
  std::printf("%d recordings written\n", written);
  return 0;
}
