// A private directory for the runs of a fuzz target: the program reads
// kfxdata.qwt from the current directory, and a fuzz run must not touch
// the user's. Each run enters it and leaves it again, so that paths the
// user gave (corpus folders, findings) keep their meaning.
#pragma once

class InWorkDirectory {
public:
    InWorkDirectory();    // made on first use, removed when the process ends
    ~InWorkDirectory();   // back to the directory the run started in
    InWorkDirectory(const InWorkDirectory&) = delete;
    InWorkDirectory& operator=(const InWorkDirectory&) = delete;

private:
    int previous_;
};
