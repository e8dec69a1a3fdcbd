#pragma once
// The Editor's "Render…": asks for a WAV file (and whether to hold peaks with the output
// limiter) and renders the request's sweep into it, with a progress dialog when it takes
// a while; then says what it wrote (its peak and clipped samples). Failures show the
// preview's message.
#include <QString>
#include <string>
#include <vector>

#include "editor/render.h"
#include "platform/host.h"

class QWidget;

namespace vornak {

// request.out_path and request.limiter are ignored: the user picks them. Returns once the file is
// written, the user cancelled, or the failure has been shown. Messages go to `host`
// (the editor's), or to a message box of their own when it is null.
void RunRenderDialog(QWidget* parent, const RenderRequest& request, Host* host = nullptr);

// One setting of an A/B comparison to render: its name ("A", "B") and its sweep.
struct NamedRender {
  std::string name;
  RenderRequest request;
};
// The settings of a comparison: asks first which to write (one of them, or all, in the
// dialog "RenderWhich"), then the file. All of them write one file each, named after
// the file chosen and the setting ("sweep A.wav", "sweep B.wav"). Then says what it
// wrote, each file with its loudness.
void RunRenderDialog(QWidget* parent, const std::vector<NamedRender>& renders, Host* host = nullptr);

// "/out/sweep.wav" and "B" make "/out/sweep B.wav".
QString SettingFileName(const QString& chosen, const QString& setting);

}  // namespace vornak
