/*
 * case_name.h: the one printer of case names for parameterised tables: a
 * case is named by its `name` field, so that a failing row reads as the
 * table says it.
 */
#ifndef TESTS_UNIT_CASE_NAME_H
#define TESTS_UNIT_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

#endif
