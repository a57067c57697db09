// The failures of reading and building analysis files. Catching `PrecalcLoadingException` also catches
// the open-file and missing-data cases, so code that reports failures by kind tests those two first.
#pragma once

#include <string>

#include "wn/Exceptions.h"

namespace wn::precalc {

// The builder cannot save the analysis file.
class CalculationException : public wn::exceptions::BaseException {
public:
    using BaseException::BaseException;
};

// The analysis file is damaged or of another version.
class PrecalcLoadingException : public wn::exceptions::BaseException {
public:
    using BaseException::BaseException;
};

// The analysis file cannot be opened or created: "failed to open the file", with the path.
class PrecalcOpenFileException : public PrecalcLoadingException {
public:
    explicit PrecalcOpenFileException(std::string path);

    std::string const& path() const { return filePath; }

private:
    std::string filePath;
};

// The analysis file holds no entry for a time and direction: "there is no precalculated data for the
// current frame".
class MissingDataException : public PrecalcLoadingException {
public:
    MissingDataException(double time, bool forward);

    double time() const { return requestedTime; }
    bool forward() const { return isForward; }

private:
    double requestedTime;
    bool isForward;
};

// A step-wise build of an analysis file failed; the text is the failure's own.
class PrecalcComputationException : public wn::exceptions::BaseException {
public:
    using BaseException::BaseException;
};

} // namespace wn::precalc
