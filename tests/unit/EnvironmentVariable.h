// A variable set or unset for the lifetime of the object, and what was
// there put back after.
#ifndef TESTS_ENVIRONMENTVARIABLE_H
#define TESTS_ENVIRONMENTVARIABLE_H

#include <cstdlib>
#include <optional>
#include <string>

class EnvironmentVariable
{
public:
    // A null value unsets the variable.
    EnvironmentVariable(const char *name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvironmentVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;

private:
    const char *name_;
    std::optional<std::string> old_;
};

#endif
