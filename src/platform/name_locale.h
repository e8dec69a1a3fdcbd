#pragma once
// Names a library turns into "the current locale's" characters (an archive's entry names)
// read as UTF-8 on this thread, whatever LANG says: the window program sets the user's
// locale and the command line keeps "C", and both must read the same names.

namespace vornak {

// While it lives, this thread's character type is UTF-8 (the C.UTF-8 locale), so a
// library that converts names to the current locale gives UTF-8. Where the platform
// converts names another way (Windows: wide names), it does nothing.
class Utf8NamesOnThisThread {
 public:
  Utf8NamesOnThisThread();
  ~Utf8NamesOnThisThread();
  Utf8NamesOnThisThread(const Utf8NamesOnThisThread&) = delete;
  Utf8NamesOnThisThread& operator=(const Utf8NamesOnThisThread&) = delete;

  // False when the system has no UTF-8 locale; names then stay the current locale's.
  bool Active() const { return m_utf8 != nullptr; }

 private:
  void* m_utf8 = nullptr;
  void* m_previous = nullptr;
};

}  // namespace vornak
