// Names of user variables. Every name scripts use that is not a built-in variable
// gets an id from 100000 up, in the order the names are first met; the table lives
// for the whole process and only grows.
#pragma once

constexpr int FIRST_USER_VARIABLE_ID = 100000;

// The id of name, appending it when new.
int Code_Variable_Add(const char* name);
// The id of name, or -1; never adds.
int Code_Variable_Find(const char* name);
// A built-in variable's index when name is one, else Code_Variable_Add.
int Code_Variable_Resolve(const char* name);
// Borrowed name of any variable id; "<unknown variable>" outside the table.
const char* Code_Variable_GetName(int id);
// Number of user variable names.
int Code_Variable_Count();
