#include <gtest/gtest.h>

#include <QApplication>

// Window tests need the application object before any widget exists.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
