// The program-wide list of open views of one text-view class, in order of creation.
// User-interface thread only.
#pragma once

#include <algorithm>
#include <vector>

namespace documents {

template <class View>
class TextViewList {
public:
    static void Add(View* view)
    {
        if (std::find(List().begin(), List().end(), view) == List().end())
            List().push_back(view);
    }
    static void Remove(View* view) { List().erase(std::remove(List().begin(), List().end(), view), List().end()); }
    static int Count() { return static_cast<int>(List().size()); }
    static View* At(int index) { return index >= 0 && index < Count() ? List()[static_cast<std::size_t>(index)] : nullptr; }

private:
    static std::vector<View*>& List()
    {
        static std::vector<View*> views;
        return views;
    }
};

} // namespace documents
