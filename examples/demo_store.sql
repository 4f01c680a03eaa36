-- A tiny deposit: two exploration lines, two drill holes and one adit (type 4,
-- inclinations from the vertical), survey points, samples with Cu and Au grades.
CREATE TABLE exploration_line (
  line_code TEXT PRIMARY KEY,
  line_name TEXT NOT NULL,
  start_x REAL NOT NULL, start_y REAL NOT NULL, start_z REAL NOT NULL DEFAULT 0,
  end_x   REAL NOT NULL, end_y   REAL NOT NULL, end_z   REAL NOT NULL DEFAULT 0);
CREATE TABLE engineering (
  eng_code  TEXT PRIMARY KEY,
  line_code TEXT NOT NULL,
  eng_type  INTEGER NOT NULL,
  collar_x REAL, collar_y REAL, collar_z REAL);
CREATE TABLE survey_point (
  eng_code TEXT NOT NULL, seq INTEGER NOT NULL,
  depth REAL NOT NULL, azimuth REAL NOT NULL, inclination REAL NOT NULL,
  x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL,
  PRIMARY KEY (eng_code, seq));
CREATE TABLE assay_sample (
  eng_code TEXT NOT NULL, assay_code TEXT NOT NULL, seq INTEGER NOT NULL,
  direction_by_points INTEGER NOT NULL DEFAULT 0,
  depth_from REAL NOT NULL, depth_to REAL NOT NULL,
  from_x REAL NOT NULL DEFAULT 0, from_y REAL NOT NULL DEFAULT 0, from_z REAL NOT NULL DEFAULT 0,
  to_x   REAL NOT NULL DEFAULT 0, to_y   REAL NOT NULL DEFAULT 0, to_z   REAL NOT NULL DEFAULT 0,
  sample_length REAL NOT NULL,
  PRIMARY KEY (eng_code, assay_code), UNIQUE (eng_code, seq));
CREATE TABLE assay_item (
  item_id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, unit TEXT);
CREATE TABLE assay_grade (
  eng_code TEXT NOT NULL, assay_code TEXT NOT NULL, item_id INTEGER NOT NULL,
  grade REAL,
  PRIMARY KEY (eng_code, assay_code, item_id));

INSERT INTO exploration_line VALUES ('L01','Line 1',0,0,0,400,0,0),('L02','Line 2',0,50,0,400,50,0);
INSERT INTO engineering VALUES ('ZK0101','L01',1,100,0,500),('ZK0102','L01',1,250,0,505),('PD0201','L02',4,150,50,450);
INSERT INTO survey_point VALUES
 ('ZK0101',1,0,180,90,100,0,500),('ZK0101',2,50,182,88,100,-1.2,450.0),('ZK0101',3,100,185,86,99.9,-3.9,400.1),
 ('ZK0102',1,0,0,75,250,0,505),('ZK0102',2,60,2,73,250.5,15.3,447.0),('ZK0102',3,120,4,71,251.5,32.5,390.0),
 ('PD0201',1,0,90,88,150,50,450),('PD0201',2,40,90,89,190,50,449.3);
INSERT INTO assay_item VALUES (1,'Cu','%'),(2,'Au','g/t');
INSERT INTO assay_sample VALUES ('ZK0101','S01',1,0,40.0,41.5,0,0,0,0,0,0,1.5),('ZK0101','S02',2,0,41.5,43.0,0,0,0,0,0,0,1.5),('ZK0101','S03',3,0,43.0,45.0,0,0,0,0,0,0,2.0),('ZK0102','S01',1,0,70.0,71.0,0,0,0,0,0,0,1.0),('ZK0102','S02',2,0,71.0,72.5,0,0,0,0,0,0,1.5),('PD0201','P01',1,1,10,12,160,50,450,162,50,450,2.0);
INSERT INTO assay_grade VALUES ('ZK0101','S01',1,0.45),('ZK0101','S01',2,0.8),('ZK0101','S02',1,1.2),('ZK0101','S02',2,1.6),('ZK0101','S03',1,0.85),('ZK0101','S03',2,NULL),('ZK0102','S01',1,0.3),('ZK0102','S01',2,0.4),('ZK0102','S02',1,2.1),('ZK0102','S02',2,3.2),('PD0201','P01',1,0.95),('PD0201','P01',2,1.1);
