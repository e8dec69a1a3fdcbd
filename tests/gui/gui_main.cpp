#include <gtest/gtest.h>
#include <QApplication>

// GUI tests run the real windows on whatever platform QT_QPA_PLATFORM names
// (offscreen under CTest).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
