#include "api/api.hpp"
namespace lirra::sync {
void addPackRoutes(std::vector<Route>&, const Limits&) {}
}
