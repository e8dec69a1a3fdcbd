#include "platform/name_locale.h"

#ifndef _WIN32
#include <locale.h>
#endif

namespace vornak {

#ifdef _WIN32

Utf8NamesOnThisThread::Utf8NamesOnThisThread() = default;
Utf8NamesOnThisThread::~Utf8NamesOnThisThread() = default;

#else

Utf8NamesOnThisThread::Utf8NamesOnThisThread() {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) utf8 = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
  if (!utf8) return;
  m_utf8 = utf8;
  m_previous = uselocale(utf8);
}

Utf8NamesOnThisThread::~Utf8NamesOnThisThread() {
  if (!m_utf8) return;
  uselocale(static_cast<locale_t>(m_previous));
  freelocale(static_cast<locale_t>(m_utf8));
}

#endif

}  // namespace vornak
