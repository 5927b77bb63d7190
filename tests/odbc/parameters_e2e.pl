# perl DBI (DBD::ODBC) with "?" markers: prepare once, execute with values,
# bind values with and without SQL types, NULL as undef.
use strict;
use warnings;
use DBI qw(:sql_types);
use Test::More;

my $tasks = 'bq8pttskx';
my $dbh = DBI->connect('dbi:ODBC:DSN=QBEmu', undef, undef, { RaiseError => 1, PrintError => 0, AutoCommit => 1 });

sub column {
    my ($sth) = @_;
    return [ map { $_->[0] } @{ $sth->fetchall_arrayref } ];
}

my $sth = $dbh->prepare("SELECT Task FROM $tasks WHERE Status = ? AND Task LIKE ?");
is($sth->{NUM_OF_PARAMS}, 2, 'markers counted');
$sth->execute('In Progress', 'D%');
is_deeply(column($sth), ['Design the mill'], 'values given to execute');
$sth->execute('Completed', '%');
is_deeply(column($sth), ['Write the notes', 'Print tables', 'Translate the paper'], 'the same statement again');

$sth = $dbh->prepare("SELECT Task FROM $tasks WHERE Hours = ? AND [Due Date] = ?");
$sth->bind_param(1, 12.5, SQL_DOUBLE);
$sth->bind_param(2, '2024-02-15', SQL_TYPE_DATE);
$sth->execute;
is_deeply(column($sth), ['Design the mill'], 'bound values with SQL types');

$sth = $dbh->prepare("SELECT Task FROM $tasks WHERE Hours IS NULL OR Hours = ?");
$sth->bind_param(1, undef);
$sth->execute;
is_deeply(column($sth), ['Orphan task'], 'undef binds NULL');

$sth = $dbh->prepare("SELECT Task FROM $tasks WHERE Task = ?");
for my $value ("It's a 'quoted' task", "x'} OR {'6'.EX.'Punch cards") {
    $sth->execute($value);
    is_deeply(column($sth), $value =~ /^It/ ? [$value] : [], "only the rows named by: $value");
}

$dbh->disconnect;
done_testing();
