#include "progress.h"

#include <unistd.h>

namespace lodestat::cli {

Progress::Progress(std::ostream& err, bool show, std::string label, size_t total)
    : err_(err), shown_(show), label_(std::move(label)), total_(total)
{
}

Progress::~Progress()
{
    if (shown_ && lastPercent_ >= 0)
        err_ << "\n" << std::flush;
}

void Progress::Update(size_t done)
{
    if (!shown_ || total_ == 0)
        return;
    int percent = static_cast<int>(done * 100 / total_);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    const int width = 30;
    int filled = percent * width / 100;
    err_ << "\r" << label_ << " [" << std::string(filled, '#') << std::string(width - filled, '.') << "] "
         << percent << "%" << std::flush;
}

bool Progress::StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

} // namespace lodestat::cli
