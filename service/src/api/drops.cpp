#include "api/api.hpp"
namespace lirra::sync {
void addDropRoutes(std::vector<Route>&, const Limits&) {}
}
