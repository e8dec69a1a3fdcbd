#pragma once
// The Editor's "Render…": asks for a WAV file (and whether to hold peaks with the output
// limiter) and renders the request's sweep into it, with a progress dialog when it takes
// a while; then says what it wrote (its peak and clipped samples). Failures show the
// preview's message.
#include "editor/render.h"
#include "platform/host.h"

class QWidget;

namespace vornak {

// request.out_path and request.limiter are ignored: the user picks them. Returns once the file is
// written, the user cancelled, or the failure has been shown. Messages go to `host`
// (the editor's), or to a message box of their own when it is null.
void RunRenderDialog(QWidget* parent, const RenderRequest& request, Host* host = nullptr);

}  // namespace vornak
