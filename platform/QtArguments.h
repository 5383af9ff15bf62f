#pragma once
// What is left of the command line once the program has taken its own options, in the form
// QApplication takes. QApplication keeps the pointers, so this must outlive the application.

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace orbisk::platform {

class QtArguments {
public:
    explicit QtArguments(const QStringList& args)
    {
        for (const QString& a : args)
            bytes_.push_back(a.toLocal8Bit());
        for (QByteArray& b : bytes_)
            argv_.push_back(b.data());
        argv_.push_back(nullptr);
        argc_ = int(bytes_.size());
    }
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int& argc() { return argc_; }
    char** argv() { return argv_.data(); }

private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

}  // namespace orbisk::platform
