#pragma once
// The Editor's "Render…": asks for a WAV file and renders the request's sweep into it,
// with a progress dialog when it takes a while; failures show the preview's message.
#include "editor/render.h"
#include "platform/host.h"

class QWidget;

namespace vornak {

// request.out_path is ignored: the user picks the file. Returns once the file is
// written, the user cancelled, or the failure has been shown. Messages go to `host`
// (the editor's), or to a message box of their own when it is null.
void RunRenderDialog(QWidget* parent, const RenderRequest& request, Host* host = nullptr);

}  // namespace vornak
