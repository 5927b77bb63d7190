// GROUP BY and aggregates over the sorted records.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

int GroupBy(STMT* stmt, SQLNODE* select);
int initGroupAggregates(SQLNODE* select, unsigned char*& record);
int calculateAverages(STMT* stmt, SQLNODE* select, SQLNODE* having, unsigned char* record,
                      std::list<std::string>& kept, int& count);
