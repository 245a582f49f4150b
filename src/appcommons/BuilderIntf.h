// A builder that hands itself out and builds one T (the main-thread work entries, the ribbon).
#pragma once

#include <memory>

/// \brief GetBuilder gives the builder itself; Build returns the built T.
template<class T>
class IBuilderIntf
{
public:
    virtual ~IBuilderIntf() = default;
    virtual std::shared_ptr<IBuilderIntf<T>> GetBuilder() = 0;
    virtual T Build() = 0;
};
