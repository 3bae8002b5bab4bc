#include "StreamRedirect.h"

#include <utility>
#include <vector>

void keepForTheRestOfTheProcess(std::unique_ptr<StreamRedirect> redirect,
                                std::unique_ptr<std::streambuf> target) {
    struct Kept {
        std::unique_ptr<std::streambuf> target;
        std::unique_ptr<StreamRedirect> redirect;
    };
    // Never destroyed: a static pointer to a list that only grows.
    static auto* const kept = new std::vector<Kept>();
    kept->push_back({std::move(target), std::move(redirect)});
}
