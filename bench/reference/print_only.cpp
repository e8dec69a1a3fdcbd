// The reference for the command line's start-up: a C++ program that prints one line.
#include <iostream>

int main() {
  std::cout << "vornak 1.0.0\n";
  return 0;
}
